/*
 * Runs one cancellable job at a time on a std::thread and posts the job's answer back to the GUI
 * thread. start() first cancels and joins any earlier job, and gives each job a fresh cancel flag.
 * generation_ lets an answer that was already queued from an older job be dropped.
 */
#include "config_app/view_worker.h"

#include <QSysInfo>

namespace vyn::app {

QString platform_line_break() {
  // Qt reports "winnt" as the kernel type on Windows.
  return QSysInfo::kernelType() == QLatin1String("winnt") ? QStringLiteral("\r\n")
                                                          : QStringLiteral("\n");
}

bool ViewWorker::cancel() {
  if (cancel_) cancel_->store(true);
  bool was_busy = false;
  if (thread_.joinable()) {
    thread_.join();
    // A joined thread that never set done_ was stopped partway through its job.
    was_busy = !done_;
  }
  done_ = true;
  // Increasing the generation makes any answer already queued do nothing.
  ++generation_;
  return was_busy;
}

void ViewWorker::start(Job job) {
  cancel();
  done_ = false;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const unsigned generation = generation_;
  thread_ = std::thread([this, job = std::move(job), cancel = cancel_, generation] {
    Answer answer = job(*cancel);
    // A cancelled job posts nothing and leaves done_ to cancel().
    if (cancel->load()) return;
    done_ = true;
    // Delivered on the GUI thread; cancel() joins this thread before the worker goes.
    QMetaObject::invokeMethod(
        this,
        [this, generation, answer = std::move(answer)] {
          if (generation == generation_ && answer) answer();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace vyn::app
