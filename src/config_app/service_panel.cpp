#include "config_app/service_panel.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "config_app/accessibility.h"
#include "config_app/grid.h"
#include "config_app/keyboard.h"
#include "config_app/message_boxes.h"
#include "config_app/window_log.h"
#include "config_app/window_status.h"
#include "control/restart_runner.h"
#include "control/service.h"
#include "control/state_watch.h"

namespace vyn::app {
namespace {

QPushButton* button(const char* text, const char* name, QWidget* parent) {
  auto* created = new QPushButton(QString::fromLatin1(text), parent);
  created->setObjectName(QString::fromLatin1(name));
  return created;
}

const QString agent_caption = QStringLiteral("Agent Service Status:");
const QString monitor_caption = QStringLiteral("Monitor Service Status:");

QLabel* status_label(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

ServiceManagement::ServiceManagement(QWidget* master, control::Service& agent_service,
                                     control::Service& monitor_service, service::Config& config,
                                     MessageBoxes& boxes)
    : QObject(master),
      master_(master),
      agent_service_(agent_service),
      monitor_service_(monitor_service),
      config_(config),
      boxes_(boxes) {
  build_();
  // The worker's reports reach the GUI thread as queued calls; once this panel is gone they
  // are dropped with it (the runner is joined before that).
  runner_ = std::make_unique<control::RestartRunner>(control::RestartRunner::Callbacks{
      .update_status = [this] { update_status_(); },
      .begins =
          [this](const std::string& name) {
            const QString role =
                QString::fromStdString(name == agent_service_.name() ? "agent" : "monitor");
            QMetaObject::invokeMethod(
                this, [this, role] { emit restarting(role); }, Qt::QueuedConnection);
          },
      .failed =
          [this](const std::string& name, const std::string& reason) {
            QMetaObject::invokeMethod(
                this,
                [this, service = QString::fromStdString(name),
                 why = QString::fromStdString(reason)] { failure_.emplace(service, why); },
                Qt::QueuedConnection);
          },
      .finished =
          [this] {
            QMetaObject::invokeMethod(
                this, [this] { restart_ended_(); }, Qt::QueuedConnection);
          }});
  update_status_();
  show_unreachable_(agent_status_label_, agent_service_);
  show_unreachable_(monitor_status_label_, monitor_service_);
}

// A service that is missing for a reason (the service manager refused, or its answer could not
// be read) says why where its state word stands; the word stays "Not installed".
void ServiceManagement::show_unreachable_(QLabel* label, const control::Service& service) {
  if (service.failure()) label->setToolTip(QString::fromStdString(*service.failure()));
}

ServiceManagement::~ServiceManagement() = default;

void ServiceManagement::build_() {
  frame_ = new QFrame(master_);
  frame_->setObjectName(QStringLiteral("service_frame"));
  frame_->setFrameStyle(QFrame::Box | QFrame::Plain);  // a solid border one pixel wide
  frame_->setLineWidth(1);
  QGridLayout* grid = grid_of(frame_);
  grid->setContentsMargins(1 + 4, 1 + 3, 1 + 4, 1 + 3);  // border + ipadx 4, ipady 3
  // A label and its state word, and two neighbouring buttons, never touch.
  grid->setHorizontalSpacing(4);

  place(frame_, new QLabel(agent_caption, frame_),
        Cell{.row = 0, .column = 1, .sticky = Sticky::e});
  agent_status_label_ = status_label("agent_status", frame_);
  place(frame_, agent_status_label_, Cell{.row = 0, .column = 2, .sticky = Sticky::w});

  auto* status_frame = new QFrame(frame_);
  status_frame->setObjectName(QStringLiteral("status_frame"));
  place(frame_, status_frame, Cell{.row = 1, .column = 1, .column_span = 2});
  build_status_panel_(status_frame);

  auto* agent_buttons = new QWidget(frame_);
  restart_button_ = button("Start/&Restart Agent", "restart_agent", agent_buttons);
  auto* agent_log = button("View &Agent Log", "view_agent_log", agent_buttons);
  place(agent_buttons, restart_button_, Cell{.row = 0, .column = 2});
  place(agent_buttons, agent_log, Cell{.row = 0, .column = 1});
  grid_of(agent_buttons)->setHorizontalSpacing(4);
  place(frame_, agent_buttons, Cell{.row = 2, .column = 1, .column_span = 2});

  auto* monitor_heading = new QLabel(monitor_caption, frame_);
  monitor_heading->setContentsMargins(0, 10, 0, 0);  // the row's pad of 10
  place(frame_, monitor_heading, Cell{.row = 3, .column = 1, .sticky = Sticky::se});
  monitor_status_label_ = status_label("monitor_status", frame_);
  place(frame_, monitor_status_label_, Cell{.row = 3, .column = 2, .sticky = Sticky::sw});

  auto* monitor_buttons = new QWidget(frame_);
  auto* monitor_log = button("View &Monitor Log", "view_monitor_log", monitor_buttons);
  monitor_restart_button_ = button("Start/Restart M&onitor", "restart_monitor", monitor_buttons);
  place(monitor_buttons, monitor_log, Cell{.row = 0, .column = 0});
  place(monitor_buttons, monitor_restart_button_, Cell{.row = 0, .column = 1});
  grid_of(monitor_buttons)->setHorizontalSpacing(4);
  place(frame_, monitor_buttons, Cell{.row = 4, .column = 1, .column_span = 2});

  share_spare_width_equally(grid, 1);
  place(master_, frame_, Cell{.sticky = Sticky::nsew});
  // Tab goes left to right, as the buttons stand ("View Agent Log" stands left of its restart).
  QWidget::setTabOrder(agent_log, restart_button_);
  QWidget::setTabOrder(restart_button_, monitor_log);

  connect(restart_button_, &QPushButton::clicked, this, [this] { restart_agent(); });
  connect(monitor_restart_button_, &QPushButton::clicked, this, [this] { restart_monitor(); });
  connect(agent_log, &QPushButton::clicked, this, [this] { open_agent_log_(); });
  connect(monitor_log, &QPushButton::clicked, this, [this] { open_monitor_log_(); });
}

void ServiceManagement::build_status_panel_(QFrame* status_frame) {
  // The figures in a slightly smaller type: the traffic line is long and the window narrow.
  QFont figures = status_frame->font();
  figures.setPointSizeF(figures.pointSizeF() * 0.9);
  status_frame->setFont(figures);
  agent_status_ = new StatusWindow(status_frame, config_);  // starts its refresh thread
  // Owned by the panel: it goes, and its thread is joined, before the labels it writes to.
  agent_status_->setParent(this);
}

void ServiceManagement::show_status_(const QString& service_name, QLabel* label,
                                     const std::optional<std::string>& word) {
  if (!word) return;  // a state without a word leaves the label as it was
  const bool agent = label == agent_status_label_;
  const QString caption = agent ? agent_caption : monitor_caption;
  show_captioned(label, caption, QString::fromStdString(*word));
  // A Tab user hears the state with the button that starts the service.
  (agent ? restart_button_ : monitor_restart_button_)
      ->setAccessibleDescription(label->accessibleName());
  emit status_shown(service_name, label->text());
}

// The state words of the agent and the monitor; none where a service gives none or its manager
// refuses to answer.
std::pair<std::optional<std::string>, std::optional<std::string>> ServiceManagement::ask_states_() {
  const auto ask = [](control::Service& service) -> std::optional<std::string> {
    try {
      return service.get_status();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return {ask(agent_service_), ask(monitor_service_)};
}

// Asks both services for their state (on whichever thread runs it) and shows the answers.
void ServiceManagement::update_status_() {
  QMetaObject::invokeMethod(
      this,
      [this, states = ask_states_()] {
        show_status_(QStringLiteral("agent"), agent_status_label_, states.first);
        show_status_(QStringLiteral("monitor"), monitor_status_label_, states.second);
      },
      Qt::AutoConnection);
}

void ServiceManagement::follow_services(std::chrono::milliseconds interval) {
  watch_ = std::make_unique<control::StateWatch>([this] { follow_status_(); }, interval);
}

void ServiceManagement::follow_status_() {
  const std::lock_guard lock(polling_);
  if (runner_->busy()) return;  // the restart shows each state itself
  QMetaObject::invokeMethod(
      this,
      [this, states = ask_states_()] {
        const auto& [agent, monitor] = states;
        const auto changed = [](QLabel* label, const std::optional<std::string>& word) {
          return word && label->text() != QString::fromStdString(*word);
        };
        if (changed(agent_status_label_, agent)) {
          show_status_(QStringLiteral("agent"), agent_status_label_, agent);
        }
        if (changed(monitor_status_label_, monitor)) {
          show_status_(QStringLiteral("monitor"), monitor_status_label_, monitor);
        }
      },
      Qt::QueuedConnection);
}

void ServiceManagement::set_busy_(bool busy) {
  if (busy) focus_before_restart_ = QApplication::focusWidget();
  busy_ = busy;
  restart_button_->setEnabled(!busy);
  monitor_restart_button_->setEnabled(!busy);
  emit busy_changed(busy);  // "Save" follows
  if (busy) {
    focus_parked_ = QApplication::focusWidget();
  } else {
    return_focus(focus_before_restart_, focus_parked_);
  }
}

void ServiceManagement::restart_(bool agent, bool monitor) {
  std::vector<control::Service*> services;
  if (agent) services.push_back(&agent_service_);
  if (monitor) services.push_back(&monitor_service_);
  {
    const std::lock_guard lock(polling_);              // waits for a poll under way
    if (!runner_->start(std::move(services))) return;  // one restart at a time
  }
  set_busy_(true);
}

void ServiceManagement::restart_agent() { restart_(true, false); }
void ServiceManagement::restart_monitor() { restart_(false, true); }
void ServiceManagement::restart_agent_then_monitor() { restart_(true, true); }

void ServiceManagement::restart_ended_() {
  if (failure_) {
    const auto [service, reason] = *std::exchange(failure_, std::nullopt);
    restart_failed_(service, reason);  // a modal box: the panel stays busy until it is answered
  }
  set_busy_(false);
  if (watch_) watch_->poke();
}

void ServiceManagement::restart_failed_(const QString& service, const QString& reason) {
  const bool agent = service == QString::fromStdString(agent_service_.name());
  boxes_.error(
      master_->window(),
      agent ? QStringLiteral("Start/Restart Agent") : QStringLiteral("Start/Restart Monitor"),
      QStringLiteral("%1 could not be started or restarted:\n%2").arg(service, reason));
}

void ServiceManagement::open_agent_log_() { open_log_(agent_log_window_, "agent"); }
void ServiceManagement::open_monitor_log_() { open_log_(monitor_log_window_, "monitor"); }

void ServiceManagement::open_log_(QPointer<QWidget>& field, const char* log_name) {
  if (field) {
    field->raise();
    field->activateWindow();
    return;
  }
  // A window of its own that belongs to the main window: transient for it, and gone with it.
  auto* root = new QWidget(master_->window(), Qt::Window);
  root->setObjectName(QString::fromLatin1(log_name) + QStringLiteral("_log_window"));
  set_accessible_role(root, QAccessible::Window);
  field = root;
  new LogWindow(root, config_, log_name);
  press_buttons_with_enter(root);
  root->show();
}

}  // namespace vyn::app
