/*
 * Prints the main window's state to standard output as lines that a test can read. trace_ui echoes
 * every status word the panel shows. Once the event loop runs, it prints the centre of each named
 * button and entry. After that, a timer checks every 100 ms and prints a find bar's state, or the
 * status frame's label texts, only when they differ from what was last printed. Shared pointers
 * hold that last text because the lambdas outlive trace_ui.
 */
#include "config_app/ui_trace.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"
#include "config_app/service_panel.h"

namespace vyn::app {
namespace {

void print_line(const QString& line) {
  // Flushing after each line lets a reader on a pipe see it at once, since stdout is fully
  // buffered when it is not a terminal.
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

template <typename Widget>
void print_places(QWidget* master, const char* kind) {
  for (Widget* widget : master->findChildren<Widget*>()) {
    // Unnamed widgets are skipped, since a test cannot refer to them.
    if (widget->objectName().isEmpty()) continue;
    // The centre is given in master's coordinates, not the widget's own.
    const QPoint centre = widget->mapTo(master, widget->rect().center());
    print_line(QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::fromLatin1(kind), widget->objectName())
                   .arg(centre.x())
                   .arg(centre.y()));
  }
}

}  // namespace

void trace_ui(QWidget* master, ServiceManagement& panel) {
  QObject::connect(&panel, &ServiceManagement::status_shown, master,
                   [](const QString& service, const QString& word) {
                     print_line(QStringLiteral("status %1 %2").arg(service, word));
                   });
  // A zero-delay single shot runs once control reaches the event loop, not during trace_ui.
  QTimer::singleShot(0, master, [master] {
    print_places<QPushButton>(master, "button");
    print_places<QLineEdit>(master, "entry");
  });
  // The live figures change on another thread's behalf; a look ten times a second is enough.
  auto* watch = new QTimer(master);
  auto last = std::make_shared<QString>();
  auto last_find = std::make_shared<QString>();
  QObject::connect(watch, &QTimer::timeout, master, [master, last_find] {
    // A log window's search: what was sought, and the line of the match or the note.
    for (FindBar* bar : master->findChildren<FindBar*>()) {
      // Bars that are hidden or still searching are skipped, so no half-finished result is
      // printed.
      if (!bar->isVisible() || bar->is_searching()) continue;
      const auto* view = bar->parentWidget()->findChild<LogView*>();
      const QString state =
          bar->field()->text().isEmpty()
              ? QStringLiteral("find open")
              : QStringLiteral("find %1 line %2 %3")
                    .arg(bar->field()->text())
                    .arg(!view->has_selection()
                             ? -1
                             : static_cast<qint64>(view->line_number(view->selection_start().line)))
                    .arg(bar->note()->text());
      if (state != *last_find) {
        *last_find = state;
        print_line(state.trimmed());
      }
    }
  });
  QObject::connect(watch, &QTimer::timeout, master, [master, last] {
    QStringList texts;
    if (auto* frame = master->findChild<QWidget*>(QStringLiteral("status_frame"))) {
      for (QLabel* label : frame->findChildren<QLabel*>()) texts << label->text();
    }
    const QString snapshot = texts.join(QStringLiteral(" | "));
    if (snapshot != *last) {
      *last = snapshot;
      print_line(QStringLiteral("figures ") + snapshot);
    }
  });
  watch->start(100);
}

}  // namespace vyn::app
