#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/environment.h"

namespace vyn::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
  std::string message = path;
  message.append(": ").append(what).append(": ").append(std::strerror(code));
  throw FileError(message, code);
}

// Closes a descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void write_all(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

void close_checked(Descriptor& fd, const std::string& path) {
  if (::close(fd.release()) != 0) fail("cannot close", path, errno);
}

// Without a writable folder the content is rewritten in place, as the file's own rights allow.
void overwrite_in_place(const std::string& path, std::string_view content) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) fail("cannot open for writing", path, errno);
  write_all(fd.get(), content, path);
  if (::fsync(fd.get()) != 0) fail("cannot flush", path, errno);
  close_checked(fd, path);
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(content).str();
}

void replace_file_content(const std::string& path, std::string_view content) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && ::access(path.c_str(), W_OK) != 0) fail("cannot open for writing", path, errno);

  const std::string parent = parent_path(path);
  const std::string folder = parent.empty() ? std::string(".") : parent;
  std::string temp = path;
  temp.append(".XXXXXX");
  Descriptor fd(::mkstemp(temp.data()));
  if (fd.get() < 0) {
    const int code = errno;
    if (exists && code == EACCES) return overwrite_in_place(path, content);
    fail("cannot create a file beside", path, code);
  }
  try {
    if (exists) {
      ::fchmod(fd.get(), old.st_mode & 07777);
      if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away; the mode above still matches.
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd.get(), 0666 & ~mask);
    }
    write_all(fd.get(), content, temp);
    if (::fsync(fd.get()) != 0) fail("cannot flush", temp, errno);
    close_checked(fd, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot replace", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // The rename itself must reach the disk too.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace vyn::platform
