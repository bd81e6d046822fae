#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vyn::app {

// Runs one long job of a view at a time on a thread of its own (a large copy, a search for the
// next error), so that the window stays usable meanwhile. The job returns what to do with its
// answer, which is done on the GUI thread unless the job was cancelled or a newer one started.
class ViewWorker : public QObject {
  Q_OBJECT

 public:
  using Answer = std::function<void()>;
  using Job = std::function<Answer(const std::atomic<bool>& cancel)>;

  explicit ViewWorker(QObject* parent = nullptr) : QObject(parent) {}
  ~ViewWorker() override { cancel(); }

  void start(Job job);
  bool busy() const { return thread_.joinable() && !done_; }
  // Stops the job and waits for it; true when one was still running.
  bool cancel();

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
  std::shared_ptr<std::atomic<bool>> cancel_;
  unsigned generation_ = 0;
};

// The line break of the platform's text (CR LF on Windows, LF elsewhere).
QString platform_line_break();

}  // namespace vyn::app
