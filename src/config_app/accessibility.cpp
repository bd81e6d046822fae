/*
 * Gives plain containers an accessibility role by storing the role as a dynamic property on the
 * widget. A factory, installed once with Qt, turns that property into a QAccessibleWidget of that
 * role, and gives LogView an interface of its own. set_accessible_role installs the factory before
 * tagging, so widgets can be tagged in any order. describe_main_window tags the window, its two
 * regions and the named inner frames. show_captioned keeps a value label's accessible name in step
 * with its text.
 */
#include "config_app/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

#include "config_app/log_view.h"
#include "config_app/log_view_accessible.h"

namespace vyn::app {
namespace {

constexpr const char* role_property = "vyn_accessible_role";

QAccessibleInterface* interface_for(const QString& /*class_name*/, QObject* object) {
  if (auto* view = qobject_cast<LogView*>(object)) return new LogViewAccessible(view);
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(role_property);
  // A widget that was never tagged gets null, so Qt uses its usual interface for it.
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void install_accessibility() {
  // The function-local static runs the lambda once, so repeated calls never install the factory
  // twice.
  static const bool installed = [] {
    QAccessible::installFactory(interface_for);
    return true;
  }();
  (void)installed;
}

void set_accessible_role(QWidget* widget, QAccessible::Role role, const QString& name) {
  install_accessibility();
  widget->setProperty(role_property, static_cast<int>(role));
  if (!name.isEmpty()) widget->setAccessibleName(name);
}

void describe_main_window(QWidget* window, QWidget* service_region, QWidget* agent_region) {
  set_accessible_role(window, QAccessible::Window);
  set_accessible_role(service_region, QAccessible::Grouping, QStringLiteral("Service Management"));
  set_accessible_role(agent_region, QAccessible::Grouping, QStringLiteral("Agent Configuration"));
  // The frames inside only draw borders and hold the grid: a reader passes over them.
  for (const char* frame : {"service_frame", "status_frame", "form_container", "agent_form"}) {
    if (auto* found = window->findChild<QWidget*>(QString::fromLatin1(frame))) {
      set_accessible_role(found, QAccessible::Client);  // read as a filler
    }
  }
}

void show_captioned(QLabel* value, const QString& caption, const QString& text) {
  value->setText(text);
  // Setting the name tells a screen reader that it changed.
  value->setAccessibleName(caption + QLatin1Char(' ') + text);
}

}  // namespace vyn::app
