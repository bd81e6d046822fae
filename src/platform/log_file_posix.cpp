#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/descriptor_posix.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace vyn::platform {

class LogFile::Handle {
 public:
  ~Handle() {
    close_file();
    if (folder >= 0) ::close(folder);
  }
  void close_file() {
    if (file >= 0) ::close(std::exchange(file, -1));
  }
  int folder = -1;
  int file = -1;
  std::uint64_t size = 0;
};

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why, int code) {
  throw FileError("cannot open " + path + ": " + why, code);
}

[[noreturn]] void fail_errno(const std::string& path, int code) {
  if (code == ELOOP) fail(path, "it is a symbolic link", code);
  if (code == ENXIO) fail(path, "it is a pipe, not a file", code);
  fail(path, std::strerror(code), code);
}

// Opens `name` in the folder: the file that is there (not followed if a link, never waited on if
// a pipe), else a new one created for its owner alone.
int open_or_create(int folder, const std::string& name) {
  constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::openat(folder, name.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Made by someone else in between: open what is there, and check it as any other.
  }
  return -1;
}

// Only a regular file with one name that belongs to this program's user is written.
void check_owned_file(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail_errno(path, errno);
  if (!S_ISREG(info.st_mode)) fail(path, "it is not a regular file", EINVAL);
  if (info.st_nlink != 1) {
    fail(path, "it has " + std::to_string(info.st_nlink) + " links (another name leads to it)",
         EMLINK);
  }
  if (info.st_uid != ::geteuid()) {
    fail(path,
         "it belongs to user " + std::to_string(info.st_uid) + ", not to this program's user " +
             std::to_string(::geteuid()),
         EPERM);
  }
}

int open_checked(int folder, const std::string& name, const std::string& path,
                 std::uint64_t& size) {
  detail::Descriptor file(open_or_create(folder, name));
  if (file.get() < 0) fail_errno(path, errno);
  check_owned_file(file.get(), path);
  // A regular file never blocks; the flag only kept a pipe from waiting for its reader.
  ::fcntl(file.get(), F_SETFL, O_WRONLY | O_APPEND);
  struct stat info {};
  ::fstat(file.get(), &info);
  size = static_cast<std::uint64_t>(info.st_size);
  return file.release();
}

}  // namespace

LogFile::LogFile(const std::string& folder, const std::string& name)
    : handle_(std::make_unique<Handle>()), path_(join_path(folder, name)), name_(name) {
  detail::Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    const int code = errno;
    if (code == ENOTDIR || code == ELOOP) {
      fail(path_, "the folder " + folder + " is not a folder (or is a symbolic link)", code);
    }
    fail_errno(path_, code);
  }
  handle_->file = open_checked(dir.get(), name, path_, handle_->size);
  handle_->folder = dir.release();
}

LogFile::~LogFile() = default;

void LogFile::write(std::string_view bytes) {
  if (handle_->file < 0) throw FileError(path_ + ": the log is closed", EBADF);
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_->file, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileError("cannot write " + path_ + ": " + std::strerror(errno), errno);
    }
    handle_->size += static_cast<std::uint64_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::uint64_t LogFile::size() const { return handle_->size; }

const std::string& LogFile::path() const { return path_; }

void LogFile::rotate(const std::vector<std::string>& older) {
  const int folder = handle_->folder;
  handle_->close_file();
  // From the oldest on: renameat moves a name, whatever it leads to, and follows nothing.
  for (std::size_t i = older.size(); i-- > 0;) {
    const std::string& from = i == 0 ? name_ : older[i - 1];
    ::renameat(folder, from.c_str(), folder, older[i].c_str());
  }
  if (older.empty()) ::unlinkat(folder, name_.c_str(), 0);
  // Normally created anew; what another writer's rotation created meanwhile is checked as any.
  std::uint64_t size = 0;
  handle_->file = open_checked(folder, name_, path_, size);
  handle_->size = size;
}

}  // namespace vyn::platform
