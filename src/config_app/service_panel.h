#pragma once

#include <QObject>
#include <QString>

class QFrame;
class QWidget;

namespace vyn::service {
class Config;
}

namespace vyn::app {

// The service management region below its heading: the services' states, their start/restart
// and log buttons and the live status panel. For now the region shows only its bordered frame
// and the restarts do nothing.
class ServiceManagement : public QObject {
  Q_OBJECT

 public:
  // Builds the panel's bordered frame at the next free row of `master`'s grid layout.
  ServiceManagement(QWidget* master, service::Config& config);

  // Start or restart one service and return once it runs (at once when it is not installed).
  void restart_agent();
  void restart_monitor();

  QFrame* frame() const { return frame_; }

 signals:
  // Emitted as a restart begins, with "agent" or "monitor".
  void restarting(const QString& service_name);

 private:
  service::Config& config_;
  QFrame* frame_;
};

}  // namespace vyn::app
