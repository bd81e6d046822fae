#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "config_app/agent_config.h"

namespace vyn::control {
class Service;
}

namespace vyn::service {
class AgentModel;
class Config;
}  // namespace vyn::service

namespace vyn::app {

class MessageBoxes;
class ServiceManagement;

// The main window: service management on top, the agent form with "Save" in the middle (the
// region that takes the spare height) and "Exit" at the bottom right.
class Window : public QObject {
  Q_OBJECT

 public:
  // Runs the save procedure; reports a failure by throwing.
  using SaveCallback = std::function<void()>;

  Window(SaveCallback save_cb, control::Service& agent_service, control::Service& monitor_service,
         service::AgentModel& model, service::Config& config, MessageBoxes& boxes,
         DatabaseTester tester = run_form_database_test);
  ~Window() override;

  // The top-level window; null once it has been destroyed.
  QWidget* master() const { return master_; }
  ServiceManagement* service_view() const { return service_view_; }

 private:
  // Builds the whole window in order: configure_window_, the service region, build_agent_, the
  // main grid's weights, build_buttons_.
  void build_(control::Service& agent_service, control::Service& monitor_service,
              DatabaseTester tester);
  void configure_window_();
  void build_agent_(DatabaseTester tester);
  void build_buttons_();
  void save_();
  void exit_();
  // True when nothing is pending or the user agrees to drop the pending changes.
  bool may_close_();
  // A close asked for while a restart runs waits for the restart to end: the window shows that
  // it is finishing and takes no input meanwhile, then closes.
  void close_after_restart_();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPointer<QWidget> master_;
  service::Config& config_;
  SaveCallback save_cb_;
  service::AgentModel& model_;
  MessageBoxes& boxes_;
  ServiceManagement* service_view_ = nullptr;
  AgentConfig* form_ = nullptr;
  QWidget* closing_note_ = nullptr;
  bool close_confirmed_ = false;
  bool closing_after_restart_ = false;
};

}  // namespace vyn::app
