#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn::platform {

enum class SocketFailure { refused, reset, closed, timed_out, stopped, other };

class SocketError : public std::runtime_error {
 public:
  SocketError(SocketFailure failure, const std::string& what)
      : std::runtime_error(what), failure_(failure) {}
  SocketFailure failure() const noexcept { return failure_; }

 private:
  SocketFailure failure_;
};

using Deadline = std::chrono::steady_clock::time_point;
// Another thread sets it to end every wait of the sockets that watch it within a few ms.
using StopFlag = std::atomic<bool>;

// A blocking-style TCP client socket whose every wait ends at a deadline or when the stop flag
// is raised. Writes never raise SIGPIPE; Nagle is off (requests go out at once).
class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  static TcpSocket connect(const std::string& host, std::uint16_t port, Deadline deadline,
                           const StopFlag* stop = nullptr);

  void send_all(std::string_view data, Deadline deadline);
  // Up to `size` bytes as soon as some arrive; 0 when the peer closed the stream.
  std::size_t receive(char* buffer, std::size_t size, Deadline deadline);
  void close() noexcept;
  bool is_open() const noexcept { return handle_ != invalid_handle; }

 private:
  static constexpr std::intptr_t invalid_handle = -1;
  enum class Wait { readable, writable };
  // Waits until the socket is ready, the deadline passes or the stop flag rises.
  void wait(Wait what, Deadline deadline) const;
  // One wait of at most `slice`; true when the socket became ready.
  bool wait_once(Wait what, std::chrono::microseconds slice) const;

  std::intptr_t handle_ = invalid_handle;
  const StopFlag* stop_ = nullptr;
};

}  // namespace vyn::platform
