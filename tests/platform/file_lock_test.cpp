/*
 * Tests FileLock, which locks a path through a sibling "<path>.lock" file. A second holder retries
 * through an injected LockWait, whose sleep here is counted rather than slept. It times out with a
 * message naming both files, or takes the lock once the first holder lets go. A probe process
 * shows the lock is also seen across processes.
 */
#include "platform/file_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "probe_support.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// A wait that passes its time without sleeping and adds it up.
struct CountedWait {
  // The returned sleep adds each pause to waited and counts it, so the test checks the total time
  // FileLock asked to wait without any real delay. The lambda captures this, so the CountedWait
  // must outlive the lock attempt.
  LockWait wait(std::chrono::milliseconds bound) {
    return {.bound = bound, .sleep = [this](std::chrono::milliseconds pause) {
              waited += pause;
              ++pauses;
            }};
  }
  std::chrono::milliseconds waited{0};
  int pauses = 0;
};

TEST(FileLock, ASecondHolderWaitsItsBoundThenFailsNamingTheFile) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  const FileLock first(path);
  CountedWait counted;
  try {
    const FileLock second(path, counted.wait(250ms));
    ADD_FAILURE() << "locked twice";
  } catch (const FileLockTimeout& error) {
    EXPECT_THAT(error.what(), StartsWith(path +
                                         ": another program is changing this file: its "
                                         "lock " +
                                         path +
                                         ".lock was not released within "
                                         "250 ms"));
  }
  // With a 250 ms bound, the pauses add up to exactly the bound before FileLockTimeout is thrown.
  EXPECT_EQ(counted.waited, 250ms);
  // No wait at all: one attempt.
  EXPECT_THROW(FileLock(path, {.bound = 0ms}), FileLockTimeout);
}

TEST(FileLock, PassesOnWhenItsHolderLetsGoAndTheLockFileStays) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  auto first = std::make_unique<FileLock>(path);
  int pauses = 0;
  // The first pause releases the first lock, so the retry succeeds after exactly one pause.
  const FileLock second(path, {.bound = 5000ms, .sleep = [&](std::chrono::milliseconds) {
                                 ++pauses;
                                 first.reset();
                               }});
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(second.lock_path(), path + ".lock");
  // Releasing the lock leaves the .lock file behind as a regular file, and the locked file's
  // content is untouched.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "config.ini.lock"));
  EXPECT_EQ(dir.read("config.ini"), "x");
}

TEST(FileLock, LocksAFileThatDoesNotExistYet) {
  const test::TempDir dir;
  const std::string path = dir.file("config.ini");
  const FileLock first(path);
  EXPECT_THROW(FileLock(path, {.bound = 0ms}), FileLockTimeout);
  // Locking a path that does not exist does not create it.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.ini"));
}

TEST(FileLock, AnotherProcessMeetsTheLock) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  auto held = std::make_unique<FileLock>(path);
  // The probe runs as another process and writes "busy" or "locked" into the given file, so the
  // lock must be visible outside this process.
  ASSERT_TRUE(test::run_probe({"trylock", path, dir.file("while-held")}));
  EXPECT_EQ(read_file(dir.file("while-held")), "busy");
  held.reset();
  ASSERT_TRUE(test::run_probe({"trylock", path, dir.file("after")}));
  EXPECT_EQ(read_file(dir.file("after")), "locked");
}

TEST(FileLock, ALockFileThatIsNotAFileIsRefusedNamingBoth) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  // A directory in the lock file's place gives a FileError, not a timeout, even with a zero bound.
  std::filesystem::create_directory(dir.path() / "config.ini.lock");
  try {
    const FileLock lock(path, {.bound = 0ms});
    ADD_FAILURE() << "locked";
  } catch (const FileError& error) {
    EXPECT_THAT(error.what(), StartsWith(path + ": cannot take its lock: " + path + ".lock: "));
  }
}

}  // namespace
}  // namespace vyn::platform
