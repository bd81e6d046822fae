/*
 * Holds TcpSocket's sliced wait and its moves. A move leaves the source without a handle, so only
 * one object closes it.
 */
#include "platform/tcp_socket.h"

#include <algorithm>
#include <utility>

namespace vyn::platform {

namespace {

// Waits are cut into slices so that a raised stop flag is seen within this time.
constexpr auto stop_slice = std::chrono::milliseconds(10);

}  // namespace

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::wait(Wait what, Deadline deadline) const {
  for (;;) {
    if (stop_ && stop_->load()) throw SocketError(SocketFailure::stopped, "stopped");
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      throw SocketError(SocketFailure::timed_out, "timed out");
    }
    // Example: with 25 ms left, the loop waits 10, 10 and then 5 ms, checking the stop flag before
    // each wait. Rounding up keeps a few nanoseconds left from becoming a zero-length wait.
    const auto slice = std::chrono::ceil<std::chrono::microseconds>(
        std::min<std::chrono::steady_clock::duration>(left, stop_slice));
    if (wait_once(what, slice)) return;
  }
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle)), stop_(other.stop_) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, invalid_handle);
    stop_ = other.stop_;
  }
  return *this;
}

}  // namespace vyn::platform
