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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/descriptor_posix.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/temporary_file.h"
#include "platform/write_place_posix.h"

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

// Reads wait for the disk again, as ever, on a descriptor opened without waiting.
void stop_not_waiting(int fd, const std::string& path) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail("cannot read", path, errno);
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
  stop_not_waiting(fd.get(), path);
  return fd.release();
}

// Reads the whole of an open regular file, bounded by `max_bytes`.
std::string read_all(int fd, const struct stat& info, const std::string& path,
                     std::uint64_t max_bytes) {
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    throw detail::too_large(path, static_cast<std::uint64_t>(info.st_size), max_bytes, EFBIG);
  }
  std::string content;
  // One allocation for a file that keeps its size while it is read (a log may be very large).
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("cannot read", path, errno);
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is bounded too.
    if (content.size() > max_bytes) throw detail::too_large(path, content.size(), max_bytes, EFBIG);
  }
  return content;
}

FileIdentity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What a writer refuses to replace, whatever it may do to the file.
void check_replaceable(const struct stat& info, const std::string& path) {
  if (S_ISDIR(info.st_mode)) fail("cannot replace", path, EISDIR);
  // A device or a pipe is never swapped for a file.
  if (!S_ISREG(info.st_mode)) {
    throw FileError(path +
                        ": is not a regular file (a pipe, a device or a socket); nothing is "
                        "changed",
                    EINVAL);
  }
  detail::check_owner(info, path, "the file");
}

// The file at the name now is the one that was read (or, none having been read, there is none).
void check_still_read(const FileToReplace& read, const struct stat* now, const std::string& path) {
  if (!read.identity && now == nullptr) return;
  if (read.identity && now != nullptr && *read.identity == identity_of(*now)) return;
  throw FileError(path + (read.identity ? ": was replaced or removed" : ": was created") +
                      " by someone else after it was read; nothing is changed",
                  EAGAIN);
}

// A new, empty file in the place's folder for its owner alone, never a link followed, or -1
// with errno set. `temp` is its name in the folder.
int create_temp(const detail::WritePlace& place, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_file_name(place.name(), static_cast<unsigned long>(::getpid()), counter++);
    const int fd =
        ::openat(place.folder(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Renames the temporary file over the name; a file that was absent is created only while the
// name is still free.
void move_into_place(const detail::WritePlace& place, const std::string& temp, bool exists,
                     const std::string& path) {
  const int folder = place.folder();
  if (!exists) {
    if (::renameat2(folder, temp.c_str(), folder, place.name().c_str(), RENAME_NOREPLACE) == 0) {
      return;
    }
    if (errno == EEXIST) {
      throw FileError(path + ": was created by someone else meanwhile; nothing is changed", EEXIST);
    }
    // A file system without the exchange-free rename: the name was checked just before.
    if (errno != EINVAL && errno != ENOSYS) fail("cannot create", path, errno);
  }
  if (::renameat(folder, temp.c_str(), folder, place.name().c_str()) != 0) {
    fail("cannot replace", path, errno);
  }
}

// Removes the temporary files beside the place's name whose writers were killed before they
// finished; a name is removed, never followed.
void remove_abandoned_temporary_files(const detail::WritePlace& place) {
  DIR* dir = ::fdopendir(::dup(place.folder()));
  if (dir == nullptr) return;
  const auto own = static_cast<unsigned long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const auto writer = detail::temporary_file_writer(entry->d_name, place.name());
    if (writer && *writer != own && !detail::process_is_running(*writer)) {
      ::unlinkat(place.folder(), entry->d_name, 0);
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
  return read_all(fd.get(), info, path, max_bytes);
}

FileToReplace read_file_to_replace(const std::string& path, std::uint64_t max_bytes) {
  const detail::WritePlace place(path, true);
  struct stat info {};
  const Descriptor fd(place.open_existing(info));
  FileToReplace read;
  if (fd.get() < 0) return read;
  check_replaceable(info, place.path());
  stop_not_waiting(fd.get(), place.path());
  read.content = read_all(fd.get(), info, place.path(), max_bytes);
  read.identity = identity_of(info);
  return read;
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

bool is_symbolic_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void replace_file_content(const std::string& requested, std::string_view content,
                          const ReplaceRules& rules) {
  const mode_t allowed = rules.access == FileAccess::owner_only ? 07700 : 07777;
  const detail::WritePlace place(requested, rules.last == LastLink::follow);
  const std::string& path = place.path();
  struct stat old {};
  const Descriptor existing(place.open_existing(old));
  const bool exists = existing.get() >= 0;
  if (rules.read) check_still_read(*rules.read, exists ? &old : nullptr, path);
  if (exists) {
    check_replaceable(old, path);
    // No write bit at all marks a file as read-only on purpose; root, too, leaves it alone.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      fail("cannot replace a read-only file", path, EACCES);
    }
    if (::faccessat(place.folder(), place.name().c_str(), W_OK, AT_EACCESS) != 0) {
      fail("cannot open for writing", path, errno);
    }
  }

  std::string temp;
  Descriptor fd(create_temp(place, temp));
  if (fd.get() < 0) {
    const int code = errno;
    throw FileError(path + ": cannot create a file in its folder (" + std::strerror(code) +
                        "); a save writes a new file there and renames it into place, never "
                        "rewriting the file itself, so nothing is changed",
                    code);
  }
  const std::string temp_path = join_path(place.folder_path(), temp);
  try {
    if (exists) {
      // From the checked file's own handle. Owner first: a change of owner clears the set-id
      // bits that the mode then restores.
      if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        // Only root may give a file away; the mode below still matches.
      }
      if (::fchmod(fd.get(), old.st_mode & allowed) != 0) {
        fail("cannot set the mode of", temp_path, errno);
      }
    }
    write_all(fd.get(), content, temp_path);
    if (::fsync(fd.get()) != 0) fail("cannot flush", temp_path, errno);
    close_checked(fd, temp_path);
    // The name must still lead to the file that was checked (or to none), right before the
    // rename; whatever comes after that is replaced by the rename, not written through.
    struct stat now {};
    const bool present =
        ::fstatat(place.folder(), place.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    check_still_read(
        FileToReplace{std::nullopt, exists ? std::optional(identity_of(old)) : std::nullopt},
        present ? &now : nullptr, path);
    move_into_place(place, temp, exists, path);
  } catch (...) {
    ::unlinkat(place.folder(), temp.c_str(), 0);
    throw;
  }
  // The rename itself must reach the disk too.
  ::fsync(place.folder());
  remove_abandoned_temporary_files(place);
}

bool create_owner_only(const std::string& path, std::string* error) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (error != nullptr) *error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

std::intptr_t detail::open_lock_file(const std::string& path, std::string& lock) {
  const WritePlace place(path, true);
  lock = place.target() + ".lock";
  const std::string name = place.name() + ".lock";
  // Never a link or a FIFO in the lock file's place: nothing is followed and nothing blocks.
  constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const char* what = "cannot open the lock file";
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
    // The lock file holds nothing, but is its creator's alone: no one else may plant it.
    fd = ::openat(place.folder(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags,
                  S_IRUSR | S_IWUSR);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      what = "cannot create the lock file";
      break;
    }
    // A lock only needs an open file: one the user may merely read (or merely write) will do.
    for (const int access : {O_RDWR, O_RDONLY, O_WRONLY}) {
      fd = ::openat(place.folder(), name.c_str(), access | flags);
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
  check_owner(info, lock, "the lock file");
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
