/*
 * Takes an inter-process lock by opening the lock file, then polling try_lock_file with pauses
 * that double from 2 ms up to 50 ms. It stops when the lock is won or when the pauses add up to
 * wait.bound.
 */
#include "platform/file_lock.h"

#include <algorithm>
#include <thread>

namespace vyn::platform {
namespace {

// Short pauses first: a writer holds the lock for a few milliseconds.
constexpr std::chrono::milliseconds first_pause{2};
constexpr std::chrono::milliseconds longest_pause{50};

}  // namespace

void LockWait::sleep_for(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

FileLock::FileLock(const std::string& path, const LockWait& wait) {
  try {
    handle_ = detail::open_lock_file(path, lock_path_);
  } catch (const FileError& error) {
    throw FileError(path + ": cannot take its lock: " + error.what(), error.code());
  }
  try {
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds pause = first_pause;
    while (!detail::try_lock_file(handle_, lock_path_)) {
      if (waited >= wait.bound) {
        throw FileLockTimeout(path + ": another program is changing this file: its lock " +
                                  lock_path_ + " was not released within " +
                                  std::to_string(wait.bound.count()) + " ms; nothing was changed",
                              0);
      }
      // The last pause is cut so that the sleeps sum to the bound exactly. With a 10 ms bound they
      // are 2, 4 and 4 ms, and then the check throws.
      pause = std::min(pause, wait.bound - waited);
      wait.sleep(pause);
      waited += pause;
      pause = std::min(pause * 2, longest_pause);
    }
  } catch (...) {
    // A constructor that throws runs no destructor, so the handle must be closed here.
    detail::close_lock_file(handle_);
    throw;
  }
}

FileLock::~FileLock() { detail::close_lock_file(handle_); }

}  // namespace vyn::platform
