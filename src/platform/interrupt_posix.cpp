/*
 * Turns SIGINT and SIGTERM into calls of the callback on a watcher thread. The signal handler
 * writes the byte `interrupted` into a pipe, and the thread reading the other end calls the
 * callback once for each such byte. The destructor first restores the previous signal actions,
 * then writes `finished` so the thread returns. It joins the thread, and only then clears
 * wake_descriptor and closes both ends.
 */
#include "platform/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vyn::platform {
namespace {

constexpr char interrupted = 1;
constexpr char finished = 0;

// The write end of the pipe the signal handler wakes the watcher through (a write is all a
// signal handler may safely do).
int wake_descriptor = -1;

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_descriptor, &interrupted, 1);
  errno = saved;
}

}  // namespace

struct InterruptHandler::Impl {
  int pipe_ends[2] = {-1, -1};
  struct sigaction previous_int {};
  struct sigaction previous_term {};
  std::thread watcher;
};

InterruptHandler::InterruptHandler(std::function<void()> on_interrupt)
    : impl_(std::make_unique<Impl>()) {
  // wake_descriptor also marks that a handler exists: any value but -1 means another one is
  // installed.
  if (wake_descriptor != -1) throw std::logic_error("an interrupt handler is installed already");
  if (::pipe2(impl_->pipe_ends, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  wake_descriptor = impl_->pipe_ends[1];
  const int read_end = impl_->pipe_ends[0];
  impl_->watcher = std::thread([read_end, callback = std::move(on_interrupt)] {
    char what = finished;
    while (true) {
      const ssize_t got = ::read(read_end, &what, 1);
      if (got < 0 && errno == EINTR) continue;
      // End of file, a read error or the byte `finished` ends the thread.
      if (got <= 0 || what == finished) return;
      callback();
    }
  });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART, system calls interrupted by the signal elsewhere resume instead of failing
  // with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &impl_->previous_int);
  ::sigaction(SIGTERM, &action, &impl_->previous_term);
}

InterruptHandler::~InterruptHandler() {
  ::sigaction(SIGINT, &impl_->previous_int, nullptr);
  ::sigaction(SIGTERM, &impl_->previous_term, nullptr);
  while (::write(impl_->pipe_ends[1], &finished, 1) < 0 && errno == EINTR) {
  }
  impl_->watcher.join();
  wake_descriptor = -1;
  ::close(impl_->pipe_ends[0]);
  ::close(impl_->pipe_ends[1]);
}

}  // namespace vyn::platform
