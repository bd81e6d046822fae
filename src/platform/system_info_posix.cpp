/*
 * Answers the system queries with POSIX calls: gethostname, uname, localtime_r and stat.
 */
#include "platform/system_info.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace vyn::platform {

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zero-filled buffer keeps a terminating zero even when the name
  // fills the space given.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string os_description() {
  struct utsname info {};
  if (::uname(&info) != 0) return "unknown";
  return std::string(info.sysname) + " " + info.release + " (" + info.machine + ")";
}

LocalTime local_time_now() {
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool path_exists(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link whose target is missing counts as absent.
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace vyn::platform
