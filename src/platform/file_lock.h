#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

namespace vyn::platform {

// How long a FileLock waits for another holder to let go, and how it passes the time between
// attempts (tests pass it without sleeping). The wait is the sum of those pauses.
struct LockWait {
  std::chrono::milliseconds bound{5000};
  std::function<void(std::chrono::milliseconds)> sleep = sleep_for;

  static void sleep_for(std::chrono::milliseconds pause);
};

// The holder did not let go within the wait.
class FileLockTimeout : public FileError {
 public:
  using FileError::FileError;
};

// An exclusive lock between processes (and between two FileLocks of one process) over the
// changes of a file, held for the life of the object.
//
// It is held on a lock file beside the file, "<file>.lock", which stays (it holds nothing):
// deleting a lock file while another process waits on it would let a third one lock a new file
// of the same name at the same time. The file itself cannot carry the lock, since a writer
// replaces it by a new one (rename, ReplaceFileW), and a lock on the old one would then guard
// nothing; on Windows, too, a byte-range lock on it would make the agent's reads fail. A lock
// file that is created gets the file's owner and permissions, so whoever may read the file may
// open it. On POSIX a link is followed first: every path to one file meets the same lock.
class FileLock {
 public:
  // Takes the lock on `path`'s lock file (creating it when absent), waiting as `wait` says.
  // Throws FileLockTimeout naming `path` when another holder keeps it past the wait, and
  // FileError naming both files when the lock file cannot be created or opened.
  explicit FileLock(const std::string& path, const LockWait& wait = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  const std::string& lock_path() const { return lock_path_; }

 private:
  std::string lock_path_;
  std::intptr_t handle_;  // a file descriptor, or a HANDLE on Windows
};

namespace detail {

// The platform's part of FileLock.
// Opens (creating when absent, its creator's alone) the lock file of `path`, which it names in
// `lock`, relative to the handle of the folder it is in; a link is never followed in its place,
// and a lock file of anyone but root, the Administrators, SYSTEM or the running user is
// refused. Throws FileError naming the lock file (or `path`, when its folder cannot be opened).
std::intptr_t open_lock_file(const std::string& path, std::string& lock);
// True when the lock was taken, false when another holder has it; throws FileError on any other
// failure.
bool try_lock_file(std::intptr_t handle, const std::string& lock);
// Releases the lock and closes the file.
void close_lock_file(std::intptr_t handle);

}  // namespace detail
}  // namespace vyn::platform
