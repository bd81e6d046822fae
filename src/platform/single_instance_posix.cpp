#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace vyn::platform {

struct SingleInstance::Impl {
  int socket = -1;
  bool already_running = false;
};

// A socket bound in the abstract namespace holds its name exactly as long as it is open, and the
// kernel closes it when the process ends however it ends.
SingleInstance::SingleInstance(std::string_view name) : impl_(std::make_unique<Impl>()) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);  // sun_path[0] == 0: abstract
  impl_->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->socket < 0) return;  // cannot tell: go on as the first instance
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (::bind(impl_->socket, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    impl_->already_running = errno == EADDRINUSE;
    release();
  }
}

SingleInstance::~SingleInstance() { release(); }

bool SingleInstance::already_running() const { return impl_->already_running; }

void SingleInstance::release() {
  if (impl_->socket >= 0) ::close(impl_->socket);
  impl_->socket = -1;
}

}  // namespace vyn::platform
