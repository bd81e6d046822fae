#include "platform/tcp_socket.h"

#include <utility>

namespace vyn::platform {

TcpSocket::~TcpSocket() { close(); }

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
