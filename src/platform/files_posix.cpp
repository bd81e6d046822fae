#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/descriptor_posix.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/temporary_file.h"

namespace vyn::platform {
namespace {

using detail::Descriptor;

[[noreturn]] void fail(const std::string& what, const std::string& path, int code) {
  throw FileError(path + ": " + what + ": " + std::strerror(code), code);
}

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

// `path` opened for reading, or -1 when nothing is there; anything but a regular file throws.
// The open does not wait: a FIFO would otherwise block until a writer comes.
int open_regular_file(const std::string& path, LastLink last, struct stat& info) {
  const int follow = last == LastLink::follow ? 0 : O_NOFOLLOW;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow));
  if (fd.get() < 0) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return -1;
    struct stat link {};
    if (code == ELOOP && last == LastLink::refuse && ::lstat(path.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      throw FileError(path + ": is a symbolic link, which is not followed here", code);
    }
    fail("cannot open for reading", path, code);
  }
  if (::fstat(fd.get(), &info) != 0) fail("cannot read", path, errno);
  if (S_ISDIR(info.st_mode)) fail("cannot read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) {
    throw FileError(path + ": is not a regular file (a pipe, a device or a socket)", EINVAL);
  }
  // Reads wait for the disk again, as ever.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    fail("cannot read", path, errno);
  }
  return fd.release();
}

// A new, empty file beside `path`, created with `mode` (the umask applies to it), or -1 with
// errno set.
int create_temp(const std::string& path, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_file_name(path, static_cast<unsigned long>(::getpid()), counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Without a writable folder the content is rewritten in place, as the file's own rights allow.
void overwrite_in_place(const std::string& path, std::string_view content) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) fail("cannot open for writing", path, errno);
  write_all(fd.get(), content, path);
  if (::fsync(fd.get()) != 0) fail("cannot flush", path, errno);
  close_checked(fd, path);
}

// The file a symbolic link leads to, so that the link survives the replacement.
std::string resolve_link(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// Removes the temporary files beside `path` whose writers were killed before they finished.
void remove_abandoned_temporary_files(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  const std::string target = path.substr(cut == std::string::npos ? 0 : cut + 1);
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const auto own = static_cast<unsigned long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const auto writer = detail::temporary_file_writer(entry->d_name, target);
    if (writer && *writer != own && !detail::process_is_running(*writer)) {
      ::unlink((folder + "/" + entry->d_name).c_str());
    }
  }
  ::closedir(dir);
}

}  // namespace

bool detail::process_is_running(unsigned long process_id) {
  if (process_id == 0 || process_id > static_cast<unsigned long>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno != ESRCH;
}

std::optional<std::string> read_file(const std::string& path, std::uint64_t max_bytes) {
  try {
    return read_file_if_present(path, max_bytes);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_file_if_present(const std::string& path, std::uint64_t max_bytes,
                                                LastLink last) {
  struct stat info {};
  Descriptor fd(open_regular_file(path, last, info));
  if (fd.get() < 0) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    throw detail::too_large(path, static_cast<std::uint64_t>(info.st_size), max_bytes, EFBIG);
  }
  std::string content;
  // One allocation for a file that keeps its size while it is read (a log may be very large).
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", path, errno);
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is bounded too.
    if (content.size() > max_bytes) throw detail::too_large(path, content.size(), max_bytes, EFBIG);
  }
  return content;
}

std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t max_bytes,
                                       LastLink last) {
  struct stat info {};
  const Descriptor fd(open_regular_file(path, last, info));
  if (fd.get() < 0) return std::nullopt;
  FileTail tail;
  tail.file_size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t start = tail.file_size > max_bytes ? tail.file_size - max_bytes : 0;
  tail.bytes.resize(static_cast<std::size_t>(tail.file_size - start));
  std::size_t done = 0;
  while (done < tail.bytes.size()) {
    const ssize_t got = ::pread(fd.get(), tail.bytes.data() + done, tail.bytes.size() - done,
                                static_cast<off_t>(start + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", path, errno);
    if (got == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(got);
  }
  tail.bytes.resize(done);
  return tail;
}

bool is_pipe(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool is_symbolic_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void replace_file_content(const std::string& requested, std::string_view content,
                          FileAccess access) {
  const mode_t allowed = access == FileAccess::owner_only ? 07700 : 07777;
  const std::string path = resolve_link(requested);
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) fail("cannot replace", path, EISDIR);
    // A device or a pipe (a link may lead to one) is never swapped for a file.
    if (!S_ISREG(old.st_mode)) fail("cannot replace what is not a regular file", path, EINVAL);
    // No write bit at all marks a file as read-only on purpose; root, too, leaves it alone.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      fail("cannot replace a read-only file", path, EACCES);
    }
    if (::access(path.c_str(), W_OK) != 0) fail("cannot open for writing", path, errno);
  }

  std::string temp;
  Descriptor fd(create_temp(path, exists ? S_IRUSR | S_IWUSR : 0666 & allowed, temp));
  if (fd.get() < 0) {
    const int code = errno;
    if (exists && code == EACCES) return overwrite_in_place(path, content);
    fail("cannot create a file beside", path, code);
  }
  try {
    if (exists) {
      // Owner first: a change of owner clears the set-id bits that the mode then restores.
      if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away; the mode below still matches.
      }
      if (::fchmod(fd.get(), old.st_mode & allowed) != 0) {
        fail("cannot set the mode of", temp, errno);
      }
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
  std::string folder = parent_path(path);
  if (folder.empty()) folder = ".";
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  remove_abandoned_temporary_files(path);
}

void create_owner_only_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd >= 0) ::close(fd);
}

std::string detail::lock_file_path(const std::string& path) { return resolve_link(path) + ".lock"; }

std::intptr_t detail::open_lock_file(const std::string& lock, const std::string& path) {
  // Never a link or a FIFO in the lock file's place: nothing is followed and nothing blocks.
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  struct stat target {};
  const bool target_exists = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
  const char* what = "cannot open the lock file";
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, target_exists ? 0600 : 0666);
    if (fd >= 0) {
      if (target_exists) {
        // Whoever may open the file may open its lock; the lock file holds nothing.
        if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
          // Only root may give a file away; the mode below still lets the file's readers in.
        }
        ::fchmod(fd, target.st_mode & 0666);
      }
      break;
    }
    if (errno != EEXIST) {
      what = "cannot create the lock file";
      break;
    }
    // A lock only needs an open file: one the user may merely read (or merely write) will do.
    for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
      fd = ::open(lock.c_str(), access | flags);
      if (fd >= 0 || errno != EACCES) break;
    }
    if (fd < 0 && errno != ENOENT) break;  // ENOENT: removed meanwhile, create it again
  }
  if (fd < 0) {
    const int code = errno;
    fail(code == ELOOP ? "the lock file is a symbolic link" : what, lock, code);
  }
  Descriptor opened(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("cannot open the lock file", lock, errno);
  if (!S_ISREG(info.st_mode)) fail("the lock file is not a regular file", lock, EINVAL);
  return opened.release();
}

bool detail::try_lock_file(std::intptr_t handle, const std::string& lock) {
  // flock belongs to the open file, not to the process: two FileLocks of one process exclude
  // each other as well, and a lock dies with its holder.
  for (;;) {
    if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) fail("cannot lock", lock, errno);
  }
}

void detail::close_lock_file(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace vyn::platform
