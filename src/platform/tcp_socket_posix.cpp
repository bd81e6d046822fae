/*
 * Connects, sends and receives over a non-blocking TCP socket on POSIX systems, and turns each
 * errno into a SocketError whose kind comes from failure_of. connect resolves a numeric host and
 * port and opens the socket non-blocking. While the connect is in progress it waits until the
 * socket is writable, then reads SO_ERROR. send_all and receive retry on EINTR and, on EAGAIN,
 * call wait with the caller's deadline; wait_once is a single poll step. close resets handle_ to
 * invalid_handle before closing the descriptor, so a second close does nothing.
 */
#include "platform/tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vyn::platform {
namespace {

// Sorts an errno value into the coarse kinds callers act on; EPIPE, which send reports once the
// peer has closed, counts as a reset.
SocketFailure failure_of(int code) {
  switch (code) {
    case ECONNREFUSED:
      return SocketFailure::refused;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
      return SocketFailure::reset;
    case ETIMEDOUT:
      return SocketFailure::timed_out;
    default:
      return SocketFailure::other;
  }
}

// Never returns: the message is `what`, a colon and strerror's text for the code.
[[noreturn]] void fail(const std::string& what, int code) {
  throw SocketError(failure_of(code), what + ": " + std::strerror(code));
}

// On POSIX, handle_ holds the int descriptor widened to intptr_t; this narrows it back.
int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// Polls once for at most `slice` and returns true when poll reports the descriptor. poll also
// reports error and hang-up states, so a failed connect ends the wait as well.
bool TcpSocket::wait_once(Wait what, std::chrono::microseconds slice) const {
  pollfd entry{fd_of(handle_), static_cast<short>(what == Wait::readable ? POLLIN : POLLOUT), 0};
  // poll takes whole milliseconds, so the slice is rounded up: 1500 µs becomes 2 ms, and 1 µs
  // becomes 1 ms rather than an instant poll.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(slice);
  const int ready = ::poll(&entry, 1, static_cast<int>(milliseconds.count()));
  // An interrupted poll returns false, as if nothing were ready; any other failure throws.
  if (ready < 0 && errno != EINTR) fail("poll", errno);
  return ready > 0;
}

TcpSocket TcpSocket::connect(const std::string& host, std::uint16_t port, Deadline deadline,
                             const StopFlag* stop) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric addresses and ports are accepted, so no name lookup happens; only the first
  // result is tried.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // getaddrinfo's codes are not errno values, so they are described with gai_strerror and always
  // count as other.
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    throw SocketError(SocketFailure::other, "address " + host + ": " + ::gai_strerror(rc));
  }
  TcpSocket socket;
  socket.stop_ = stop;
  // Non-blocking from the start, so connect returns at once and the deadline bounds the wait;
  // SOCK_CLOEXEC keeps the descriptor out of child processes.
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    ::freeaddrinfo(found);
    fail("socket", errno);
  }
  socket.handle_ = fd;
  // Disables Nagle's delay so small writes go out at once; the result of setsockopt is not
  // checked.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
  // errno is saved before freeaddrinfo, which may change it.
  const int code = errno;
  ::freeaddrinfo(found);
  const std::string where = "connect to " + host + ":" + service;
  // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
  if (rc != 0 && code != EINPROGRESS) fail(where, code);
  if (rc != 0) {
    // Writable means the connect has finished, either way. SO_ERROR says which: ECONNREFUSED there
    // becomes SocketFailure::refused.
    socket.wait(Wait::writable, deadline);
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) fail(where, error);
  }
  return socket;
}

void TcpSocket::send_all(std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t sent = ::send(fd_of(handle_), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      // A non-blocking send may take only part of the data; the rest goes in the next round.
      data.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait(Wait::writable, deadline);
    } else if (errno != EINTR) {
      fail("send", errno);
    }
  }
}

std::size_t TcpSocket::receive(char* buffer, std::size_t size, Deadline deadline) {
  for (;;) {
    const ssize_t got = ::recv(fd_of(handle_), buffer, size, 0);
    // 0 means the peer closed the connection in order, or that `size` was 0.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait(Wait::readable, deadline);
    } else if (errno != EINTR) {
      fail("receive", errno);
    }
  }
}

void TcpSocket::close() noexcept {
  if (handle_ != invalid_handle) ::close(fd_of(std::exchange(handle_, invalid_handle)));
}

}  // namespace vyn::platform
