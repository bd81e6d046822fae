/*
 * Runs a background polling loop. The thread waits on a condition variable until the interval
 * ends, a poke arrives or shutdown begins. It then calls poll with the mutex released, so poke
 * never waits for a poll to finish.
 */
#include "control/state_watch.h"

#include <utility>

namespace vyn::control {

StateWatch::StateWatch(std::function<void()> poll, std::chrono::milliseconds interval)
    : poll_(std::move(poll)), interval_(interval), thread_([this] { run_(); }) {}

StateWatch::~StateWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StateWatch::poke() {
  {
    const std::lock_guard lock(mutex_);
    poked_ = true;
  }
  wake_.notify_all();
}

void StateWatch::run_() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, interval_, [this] { return poked_ || stopping_; });
    if (stopping_) return;
    poked_ = false;
    lock.unlock();
    poll_();
    lock.lock();
  }
}

}  // namespace vyn::control
