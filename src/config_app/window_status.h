#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "remote/status_refresher.h"
#include "remote/stop_signal.h"

namespace vyn::service {
class Config;
}

namespace vyn::app {

// The live status panel: four rows in the given container, refreshed once a second by the
// thread `refresh_agent_status`, which hands every label change to the GUI thread. Going away
// stops that thread at once (its sockets are abandoned, not waited out).
class StatusWindow : public QObject {
  Q_OBJECT

 public:
  StatusWindow(QWidget* master, const service::Config& config);
  ~StatusWindow() override;

  QLabel* value_label(remote::StatusLabel label) const;
  // Raises the stop signal; the destructor also waits for the thread.
  void stop();

 private:
  void refresh_status_auto_();
  void show_(remote::StatusLabel label, const std::string& text);

  QPointer<QWidget> master_;
  const service::Config& config_;
  std::array<QPointer<QLabel>, 4> values_;
  remote::StopSignal stop_;
  QThread* thread_ = nullptr;
};

}  // namespace vyn::app
