/*
 * Expands '%NAME%' references from the process environment, sets and removes variables through the
 * C library, and reads the running binary's path from /proc/self/exe.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vyn::platform {

char path_separator() { return '/'; }

std::string expand_environment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Each pass handles one '%' pair. A '%' with no partner ends the loop, and the rest is copied as
  // it stands. Example: with HOME=/h and X unset, "%X%%HOME%" gives "%X%/h".
  while (pos < text.size()) {
    const std::size_t open = text.find('%', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::string name(text.substr(open + 1, close - open - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      out += value;
      pos = close + 1;
    } else {
      // As on Windows: the unknown reference stays, and its closing '%' may open the next one.
      out.append(text.substr(open, close - open));
      pos = close;
    }
  }
  out.append(text.substr(pos));
  return out;
}

void set_environment(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_environment(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

std::string executable_path() {
  std::vector<char> buffer(4096);
  // readlink writes no terminating null, so the returned length sets the string's size. A failure
  // gives an empty path.
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace vyn::platform
