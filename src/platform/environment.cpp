#include "platform/environment.h"

namespace vyn::platform {

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += path_separator();
  path.append(name);
  return path;
}

std::string parent_path(std::string_view path) {
  const std::size_t cut = path.find_last_of(path_separator() == '/' ? "/" : "\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

}  // namespace vyn::platform
