#include "config_app/window_status.h"

#include <QGridLayout>

#include "config_app/accessibility.h"
#include "config_app/elided_label.h"
#include "service/config.h"

namespace vyn::app {
namespace {

using remote::StatusLabel;

// Each value keeps the width of a long figure of its kind, so that the rows stay where they are
// as figures arrive. The traffic figure, wider than the window, goes on two lines when it must.
struct Row {
  const char* caption;
  StatusLabel label;
  const char* reserve;
};

constexpr std::array<Row, 4> rows{
    {{"Server Connection:", StatusLabel::connected, "99 day 23 hr 59 min 59 sec"},
     {"Agent Run Time:", StatusLabel::runtime, "99 day 23 hr 59 min 59 sec"},
     {"Quantity Reconnects:", StatusLabel::reconnects, "99999"},
     {"Network:", StatusLabel::network, "99GB 999MB 999KB 999B sent, 99GB 999MB 999KB 999B recd"}}};

std::size_t slot(StatusLabel label) { return static_cast<std::size_t>(label); }

std::size_t slot_row(StatusLabel label) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].label == label) return row;
  }
  return 0;
}

}  // namespace

StatusWindow::StatusWindow(QWidget* master, const service::Config& config)
    : master_(master), config_(config) {
  auto* grid = qobject_cast<QGridLayout*>(master->layout());
  if (!grid) {
    grid = new QGridLayout(master);
    grid->setContentsMargins(0, 0, 0, 0);
  }
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    grid->addWidget(new QLabel(QString::fromUtf8(rows[row].caption), master), row, 0,
                    Qt::AlignRight | Qt::AlignVCenter);
    const bool network = rows[row].label == StatusLabel::network;
    auto* value = new ElidedLabel(QString::fromUtf8(rows[row].reserve), master,
                                  network ? QStringLiteral(", ") : QString());
    grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    values_[slot(rows[row].label)] = value;
  }
  // The container may go before this object does: stop the thread with it.
  connect(master, &QObject::destroyed, this, [this] { stop(); });
  thread_ = QThread::create([this] { refresh_status_auto_(); });
  thread_->setObjectName(QStringLiteral("refresh_agent_status"));
  thread_->start();
}

StatusWindow::~StatusWindow() {
  stop();
  thread_->wait();
  delete thread_;
}

QLabel* StatusWindow::value_label(StatusLabel label) const { return values_[slot(label)]; }

void StatusWindow::stop() { stop_.raise(); }

void StatusWindow::refresh_status_auto_() {
  remote::StatusRefresher refresher(
      remote::status_settings_of(config_),
      [this](StatusLabel label, const std::string& text) { show_(label, text); }, stop_.flag());
  // Ends only once the stop signal is up: the references stay with the server (harmless for
  // its singletons) rather than the exit waiting on the network to give them back.
  refresher.refresh_status_auto(
      [this](std::chrono::milliseconds pause) { return stop_.sleep_for(pause); });
}

// Runs on the refresh thread: the change is applied on the GUI thread, in order, when it next
// handles events; a change still queued when this object goes is dropped with it.
void StatusWindow::show_(StatusLabel label, const std::string& text) {
  QMetaObject::invokeMethod(
      this,
      [this, label, text = QString::fromUtf8(text)] {
        if (QLabel* value = values_[slot(label)]) {
          // Read once, with its caption; the whole text is in sight, so no tooltip repeats it.
          show_captioned(value, QString::fromUtf8(rows[slot_row(label)].caption), text);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace vyn::app
