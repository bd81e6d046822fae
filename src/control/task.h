#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <utility>

namespace vyn::control {

class TaskLoop;

// A cooperative task without a result (a coroutine that may `co_await wait_for(...)`). It does
// nothing until a loop starts it; a failure inside it is rethrown by whoever runs it to its end.
class Task {
 public:
  struct promise_type {
    TaskLoop* loop = nullptr;
    std::exception_ptr failure;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&&) = delete;
  Task(const Task&) = delete;
  ~Task();

  bool done() const { return !handle_ || handle_.done(); }

  // Runs a task whose waits all block in place (it never hands control back) from its start to
  // its end, and rethrows its failure.
  void run_to_end();

 private:
  explicit Task(Handle handle) : handle_(handle) {}
  void rethrow_failure() const;

  Handle handle_;
  friend class TaskLoop;
};

// co_await wait_for(d): the task sleeps for `d` while its loop runs other tasks.
class Delay {
 public:
  explicit Delay(std::chrono::milliseconds delay) : delay_(delay) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const;
  void await_resume() const noexcept {}

 private:
  std::chrono::milliseconds delay_;
};

inline Delay wait_for(std::chrono::milliseconds delay) { return Delay(delay); }

// The least runner of tasks: it resumes each task whose wait is over, in the order the waits
// end, and sleeps while no task is due.
class TaskLoop {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sleep = std::function<void(std::chrono::steady_clock::duration)>;

  explicit TaskLoop(Clock clock = std::chrono::steady_clock::now, Sleep sleep = {});
  TaskLoop(const TaskLoop&) = delete;
  TaskLoop& operator=(const TaskLoop&) = delete;

  // Runs the task on this loop up to its first wait.
  void start(Task& task);
  // Runs the loop until `task` has ended (starting it if need be) and rethrows its failure.
  void run_until_done(Task& task);

  void resume_later(std::chrono::milliseconds delay, Task::Handle task);
  void forget(Task::Handle task);

 private:
  Clock clock_;
  Sleep sleep_;
  std::multimap<std::chrono::steady_clock::time_point, Task::Handle> waiting_;
};

}  // namespace vyn::control
