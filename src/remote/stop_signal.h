#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/tcp_socket.h"

namespace vyn::remote {

// Ends a worker's sleeps and socket waits at once when raised from another thread.
class StopSignal {
 public:
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      flag_ = true;
    }
    woken_.notify_all();
  }
  bool raised() const { return flag_.load(); }
  // Sleeps for `pause`; false when the signal was raised before or during the sleep.
  bool sleep_for(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !woken_.wait_for(lock, pause, [this] { return flag_.load(); });
  }
  // For sockets, which look at it between short waits.
  const platform::StopFlag* flag() const { return &flag_; }

 private:
  platform::StopFlag flag_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
};

}  // namespace vyn::remote
