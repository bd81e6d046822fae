#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_posix.h"
#include "platform/files.h"

namespace vyn::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
  throw FileError(path + ": " + what + ": " + std::strerror(code), code);
}

}  // namespace

bool create_file_copy(const std::string&, const std::string& copy, std::string_view content) {
  // O_EXCL refuses whatever is in the place already, a link (even a dangling one) included.
  detail::Descriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               S_IRUSR | S_IWUSR));
  if (fd.get() < 0 && errno == EEXIST) return false;
  if (fd.get() < 0) fail("cannot create the copy", copy, errno);
  // The umask only takes rights away; fchmod makes sure nobody else gets any.
  const auto remove_and_fail = [&](const char* what) {
    const int code = errno;
    ::unlink(copy.c_str());
    fail(what, copy, code);
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) remove_and_fail("cannot restrict the copy");
  while (!content.empty()) {
    const ssize_t written = ::write(fd.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      remove_and_fail("cannot write the copy");
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd.get()) != 0) remove_and_fail("cannot write the copy");
  if (::close(fd.release()) != 0) remove_and_fail("cannot close the copy");
  return true;
}

}  // namespace vyn::platform
