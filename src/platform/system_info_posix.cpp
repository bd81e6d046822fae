#include "platform/system_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/descriptor_posix.h"

namespace vyn::platform {

std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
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
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t max_bytes) {
  const detail::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  FileTail tail;
  tail.file_size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t start = tail.file_size > max_bytes ? tail.file_size - max_bytes : 0;
  tail.bytes.resize(static_cast<std::size_t>(tail.file_size - start));
  std::size_t done = 0;
  while (done < tail.bytes.size()) {
    const ssize_t got = ::pread(fd.get(), tail.bytes.data() + done, tail.bytes.size() - done,
                                static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(got);
  }
  tail.bytes.resize(done);
  return tail;
}

}  // namespace vyn::platform
