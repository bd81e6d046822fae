#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vyn::platform {
namespace {

// Windows keeps an unprefixed mutex name in the session's own namespace; abstract socket names are
// one namespace for the whole machine. The name is scoped alike: to the user, and to the session's
// runtime folder ($XDG_RUNTIME_DIR), so another user's instance, or one run with a runtime folder
// of its own (as tests do), is not this session's.
std::string session_scoped_name(std::string_view name) {
  std::string scoped = std::string(name) + "." + std::to_string(::getuid());
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return scoped;
  const std::string folder = runtime;
  if (scoped.size() + 1 + folder.size() < sizeof(sockaddr_un::sun_path) - 1) {
    return scoped + ":" + folder;
  }
  // Too long for the address: the folder by its FNV-1a digest.
  std::uint64_t digest = 0xCBF29CE484222325ULL;
  for (const char c : folder) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return scoped + ":" + hex;
}

}  // namespace

struct SingleInstance::Impl {
  int socket = -1;
  bool already_running = false;
};

// A socket bound in the abstract namespace holds its name exactly as long as it is open, and the
// kernel closes it when the process ends however it ends.
SingleInstance::SingleInstance(std::string_view name) : impl_(std::make_unique<Impl>()) {
  const std::string scoped = session_scoped_name(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(scoped.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, scoped.data(), length);  // sun_path[0] == 0: abstract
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
