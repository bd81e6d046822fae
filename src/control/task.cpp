/*
 * Runs coroutine tasks either in place or on a TaskLoop. run_to_end resumes a task once and
 * requires it to finish then. The loop starts a task, then repeatedly sleeps until the earliest
 * pending wake time and resumes the task due then. A task's promise records its loop: Delay uses
 * it to queue the resume, and the Task destructor uses it to drop any queued entry.
 */
#include "control/task.h"

#include <stdexcept>
#include <thread>

namespace vyn::control {

Task::~Task() {
  if (!handle_) return;
  // Forgetting before destroying keeps the loop from later resuming a destroyed frame.
  if (handle_.promise().loop != nullptr) handle_.promise().loop->forget(handle_);
  handle_.destroy();
}

void Task::rethrow_failure() const {
  if (handle_ && handle_.promise().failure) std::rethrow_exception(handle_.promise().failure);
}

void Task::run_to_end() {
  if (handle_ && !handle_.done()) handle_.resume();
  // A task still suspended after one resume is waiting for a loop it does not have.
  if (!done()) throw std::logic_error("a task that waits for its loop was run without one");
  rethrow_failure();
}

void Delay::await_suspend(Task::Handle task) const {
  TaskLoop* loop = task.promise().loop;
  if (loop == nullptr) throw std::logic_error("a task waited without a task loop");
  loop->resume_later(delay_, task);
}

TaskLoop::TaskLoop(Clock clock, Sleep sleep) : clock_(std::move(clock)), sleep_(std::move(sleep)) {
  if (!sleep_)
    sleep_ = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); };
}

void TaskLoop::start(Task& task) {
  // A task already bound to a loop is not started a second time.
  if (!task.handle_ || task.handle_.promise().loop != nullptr) return;
  task.handle_.promise().loop = this;
  task.handle_.resume();
}

void TaskLoop::run_until_done(Task& task) {
  start(task);
  while (!task.done()) {
    if (waiting_.empty()) throw std::logic_error("a task is neither done nor waiting");
    const auto next = waiting_.begin();
    const auto due = next->first;
    const Task::Handle ready = next->second;
    const auto now = clock_();
    // The multimap keeps entries ordered by due time, so begin is always the earliest wait.
    if (due > now) sleep_(due - now);
    waiting_.erase(next);
    ready.resume();
  }
  task.rethrow_failure();
}

void TaskLoop::resume_later(std::chrono::milliseconds delay, Task::Handle task) {
  waiting_.emplace(clock_() + delay, task);
}

void TaskLoop::forget(Task::Handle task) {
  std::erase_if(waiting_, [&](const auto& entry) { return entry.second == task; });
}

}  // namespace vyn::control
