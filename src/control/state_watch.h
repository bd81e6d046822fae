#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vyn::control {

// Runs `poll` on a thread of its own every `interval`, and at once when poked (after an action
// that changes what it reads), so that the caller's thread never waits for the answers. Going
// away stops the thread and waits for a poll under way.
class StateWatch {
 public:
  StateWatch(std::function<void()> poll, std::chrono::milliseconds interval);
  ~StateWatch();
  StateWatch(const StateWatch&) = delete;
  StateWatch& operator=(const StateWatch&) = delete;

  // The next poll runs now rather than at the end of the interval.
  void poke();

 private:
  void run_();

  std::function<void()> poll_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool poked_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vyn::control
