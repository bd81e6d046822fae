#pragma once

#include <functional>
#include <memory>

namespace vyn::platform {

// While it lives, the user's request to stop the program (Ctrl+C, Ctrl+Break or the console
// window closing on Windows; SIGINT or SIGTERM elsewhere) no longer ends it at once but calls
// `on_interrupt` on a thread of its own, so that the program can finish cleanly. The previous
// handling comes back when it goes. One at a time.
class InterruptHandler {
 public:
  explicit InterruptHandler(std::function<void()> on_interrupt);
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vyn::platform
