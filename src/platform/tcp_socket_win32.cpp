/*
 * Gives TcpSocket the same behaviour on Windows through Winsock. Winsock is started once per
 * process on the first connect, and each Winsock error code is sorted into a SocketFailure and
 * described with the system's message. connect resolves a numeric address and makes the socket
 * non-blocking with ioctlsocket. When the connect would block, it waits until the socket is
 * writable and reads SO_ERROR. send_all and receive pass at most 2^30 bytes per call and, on
 * WSAEWOULDBLOCK, call wait with the deadline. wait_once uses select and watches the exception set
 * as well.
 */
#include "platform/tcp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

// Pairs WSAStartup with WSACleanup; held as a function-local static, so cleanup runs at process
// exit.
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockUser() { WSACleanup(); }
};

// The static is built on the first call only, and thread-safely by the language's rules, so every
// connect may call this.
void use_winsock() { static const WinsockUser user; }

// WSAESHUTDOWN, a transfer after the socket was shut down, is reported as a reset like a dropped
// connection.
SocketFailure failure_of(int code) {
  switch (code) {
    case WSAECONNREFUSED:
      return SocketFailure::refused;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      return SocketFailure::reset;
    case WSAETIMEDOUT:
      return SocketFailure::timed_out;
    default:
      return SocketFailure::other;
  }
}

// Winsock's codes (getaddrinfo's too) are system error codes: the system says them in words.
[[noreturn]] void fail(const std::string& what, int code) {
  throw SocketError(failure_of(code),
                    what + ": " + detail::system_message(static_cast<unsigned long>(code)));
}

// SOCKET is pointer-sized on Windows, which intptr_t holds without loss.
SOCKET socket_of(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

// select() rather than WSAPoll: WSAPoll does not report a refused connect on older Windows.
bool TcpSocket::wait_once(Wait what, std::chrono::microseconds slice) const {
  // The socket goes into the error set too, because Winsock's select reports a failed non-blocking
  // connect only there.
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket_of(handle_), &ready);
  FD_SET(socket_of(handle_), &failed);
  timeval timeout{0, static_cast<long>(slice.count())};
  // Winsock ignores select's first argument; only the set matching `what` is watched, along with
  // the error set.
  const int count = ::select(0, what == Wait::readable ? &ready : nullptr,
                             what == Wait::writable ? &ready : nullptr, &failed, &timeout);
  if (count == SOCKET_ERROR) {
    const int code = WSAGetLastError();
    fail("select", code);
  }
  // A socket in either set counts as ready, so a refused connect ends the wait and SO_ERROR then
  // names the failure.
  return count > 0;
}

TcpSocket TcpSocket::connect(const std::string& host, std::uint16_t port, Deadline deadline,
                             const StopFlag* stop) {
  // Winsock must be started before getaddrinfo or socket can be used.
  use_winsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    fail("address " + host, rc);
  }
  TcpSocket socket;
  socket.stop_ = stop;
  const SOCKET handle = ::socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) {
    const int code = WSAGetLastError();
    ::freeaddrinfo(found);
    fail("socket", code);
  }
  socket.handle_ = static_cast<std::intptr_t>(handle);
  // Winsock creates sockets blocking; FIONBIO switches this one, so connect answers WSAEWOULDBLOCK
  // instead of waiting.
  u_long non_blocking = 1;
  ::ioctlsocket(handle, FIONBIO, &non_blocking);
  const BOOL on = TRUE;
  ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  const int rc = ::connect(handle, found->ai_addr, static_cast<int>(found->ai_addrlen));
  // Read before freeaddrinfo can change it; it only matters when rc is nonzero.
  const int code = WSAGetLastError();
  ::freeaddrinfo(found);
  const std::string where = "connect to " + host + ":" + service;
  // WSAEWOULDBLOCK is Winsock's in-progress answer to a non-blocking connect.
  if (rc != 0 && code != WSAEWOULDBLOCK) fail(where, code);
  if (rc != 0) {
    socket.wait(Wait::writable, deadline);
    int error = 0;
    int size = sizeof error;
    ::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (error != 0) fail(where, error);
  }
  return socket;
}

void TcpSocket::send_all(std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    // send takes an int length, so a larger view goes in pieces of at most 2^30 bytes
    // (1073741824): 3 GiB needs at least three calls.
    const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30));
    const int sent = ::send(socket_of(handle_), data.data(), chunk, 0);
    const int code = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (sent != SOCKET_ERROR) {
      data.remove_prefix(static_cast<std::size_t>(sent));
    } else if (code == WSAEWOULDBLOCK) {
      wait(Wait::writable, deadline);
    } else {
      fail("send", code);
    }
  }
}

std::size_t TcpSocket::receive(char* buffer, std::size_t size, Deadline deadline) {
  for (;;) {
    // A buffer over 2^30 bytes gets a shorter read, which callers of receive already have to
    // expect.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int got = ::recv(socket_of(handle_), buffer, chunk, 0);
    // 0 means the peer closed the connection in order, or that `size` was 0.
    if (got != SOCKET_ERROR) return static_cast<std::size_t>(got);
    const int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) fail("receive", code);
    wait(Wait::readable, deadline);
  }
}

void TcpSocket::close() noexcept {
  if (handle_ != invalid_handle) ::closesocket(socket_of(std::exchange(handle_, invalid_handle)));
}

}  // namespace vyn::platform
