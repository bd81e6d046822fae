#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace vyn::control {
class RestartRunner;
class Service;
class StateWatch;
}  // namespace vyn::control

namespace vyn::service {
class Config;
}

namespace vyn::app {

class MessageBoxes;
class StatusWindow;

// The service management region below its heading: the two services' states, their
// start/restart and log buttons, and the live status panel. Restarts run off the GUI thread:
// the window repaints and answers meanwhile, and the start/restart buttons are disabled until
// the restart has ended.
class ServiceManagement : public QObject {
  Q_OBJECT

 public:
  // Builds the panel's bordered frame at the next free row of `master`'s grid layout and shows
  // the services' first states.
  ServiceManagement(QWidget* master, control::Service& agent_service,
                    control::Service& monitor_service, service::Config& config,
                    MessageBoxes& boxes);
  ~ServiceManagement() override;

  // Start or restart one service; the labels follow its states until it runs. Returns at once:
  // `busy_changed(false)` tells when it has ended. A service that is not installed is left alone.
  void restart_agent();
  void restart_monitor();
  // The agent, then the monitor (not the monitor when the agent's restart fails).
  void restart_agent_then_monitor();
  // True from the start of a restart until its last report (a failure's box included) has
  // reached the window.
  bool busy() const { return busy_; }
  // From now on the labels follow the services, also when they are stopped or started from
  // outside: their states are asked for every `interval` (and at once after a restart) off the
  // GUI thread, except while a restart, which shows every state itself, runs. A label changes
  // (and status_shown is emitted) only when its word does.
  void follow_services(std::chrono::milliseconds interval = std::chrono::seconds(1));

  QFrame* frame() const { return frame_; }

 signals:
  // Emitted as each service's restart begins, with "agent" or "monitor".
  void restarting(const QString& service_name);
  // A restart list begins (true) or has ended (false).
  void busy_changed(bool busy);
  // A status label shows a word ("agent" or "monitor", and the word).
  void status_shown(const QString& service_name, const QString& word);

 private:
  void build_();
  void build_status_panel_(QFrame* status_frame);
  std::pair<std::optional<std::string>, std::optional<std::string>> ask_states_();
  void update_status_();
  // One poll of the states while no restart runs (on the watch's thread).
  void follow_status_();
  void restart_(bool agent, bool monitor);
  void restart_failed_(const QString& service, const QString& reason);
  // The list has ended: its failure, if any, is shown before the panel reads as idle.
  void restart_ended_();
  void show_unreachable_(QLabel* label, const control::Service& service);
  void set_busy_(bool busy);
  void open_agent_log_();
  void open_monitor_log_();
  void open_log_(QPointer<QWidget>& field, const char* log_name);
  void show_status_(const QString& service_name, QLabel* label,
                    const std::optional<std::string>& word);

  QWidget* master_;
  control::Service& agent_service_;
  control::Service& monitor_service_;
  service::Config& config_;
  MessageBoxes& boxes_;
  QFrame* frame_ = nullptr;
  QLabel* agent_status_label_ = nullptr;
  QLabel* monitor_status_label_ = nullptr;
  StatusWindow* agent_status_ = nullptr;
  QPushButton* restart_button_ = nullptr;
  QPushButton* monitor_restart_button_ = nullptr;
  QPointer<QWidget> agent_log_window_;
  QPointer<QWidget> monitor_log_window_;
  bool busy_ = false;
  // Where the keyboard was when a restart began, and where Qt put it meanwhile.
  QPointer<QWidget> focus_before_restart_;
  QPointer<QWidget> focus_parked_;
  std::optional<std::pair<QString, QString>> failure_;  // service and reason, until shown
  std::unique_ptr<control::RestartRunner> runner_;
  // Held by a poll of the watch, and by the start of a restart: the two never ask a service at
  // the same time.
  std::mutex polling_;
  // Declared last: it stops, and its thread is joined, before anything it uses goes.
  std::unique_ptr<control::StateWatch> watch_;
};

}  // namespace vyn::app
