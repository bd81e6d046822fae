#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(ReplaceFileContentPosix, KeepsTheOldFilesMode) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  replace_file_content(path, "new");
  EXPECT_EQ(mode_of(path) & 07777, 0640u);
  EXPECT_EQ(dir.read("config.ini"), "new");
}

TEST(ReplaceFileContentPosix, GivesANewFileTheUmasksMode) {
  const test::TempDir dir;
  const mode_t mask = ::umask(022);
  replace_file_content(dir.file("config.ini"), "new");
  ::umask(mask);
  EXPECT_EQ(mode_of(dir.file("config.ini")) & 07777, 0644u);
}

TEST(ReplaceFileContentPosix, AFileForItsOwnerOnly) {
  const test::TempDir dir;
  const mode_t mask = ::umask(022);
  replace_file_content(dir.file("new.zip"), "new", FileAccess::owner_only);
  const std::string old = dir.write("old.zip", "old");
  ASSERT_EQ(::chmod(old.c_str(), 0754), 0);
  replace_file_content(old, "new", FileAccess::owner_only);
  create_owner_only_file(dir.file("new.log"));
  const std::string kept = dir.write("kept.log", "kept");
  ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
  create_owner_only_file(kept);
  ::umask(mask);
  EXPECT_EQ(mode_of(dir.file("new.zip")) & 07777, 0600u);
  EXPECT_EQ(mode_of(old) & 07777, 0700u);
  EXPECT_EQ(mode_of(dir.file("new.log")) & 07777, 0600u);
  EXPECT_EQ(dir.read("new.log"), "");
  EXPECT_EQ(mode_of(kept) & 07777, 0644u);
  EXPECT_EQ(dir.read("kept.log"), "kept");
}

TEST(ReplaceFileContentPosix, WritesThroughASymbolicLinkAndKeepsIt) {
  const test::TempDir dir;
  const std::string target = dir.write("real.ini", "old");
  std::filesystem::create_symlink("real.ini", dir.path() / "config.ini");
  replace_file_content(dir.file("config.ini"), "new");
  EXPECT_TRUE(S_ISLNK(mode_of(dir.file("config.ini"))));
  EXPECT_EQ(dir.read("real.ini"), "new");
}

TEST(ReplaceFileContentPosix, KeepsTheTemporaryFileOfARunningWriter) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  const std::string running = temporary_file_name(path, static_cast<unsigned long>(::getppid()), 3);
  replace_file_content(running, "being written");
  replace_file_content(path, "new");
  EXPECT_EQ(read_file(running), "being written");
}

// Whoever may open the settings file may open its lock, and no one else.
TEST(FileLockPosix, ANewLockFileTakesTheFilesModeAndOwner) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  { const FileLock lock(path); }
  const std::string lock = dir.file("config.ini.lock");
  EXPECT_EQ(mode_of(lock) & 07777, 0640u);
  struct stat info {};
  ASSERT_EQ(::stat(lock.c_str(), &info), 0);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
  }
}

TEST(FileLockPosix, ALinkedFileIsLockedBesideItsTarget) {
  const test::TempDir dir;
  dir.write("real.ini", "x");
  std::filesystem::create_symlink("real.ini", dir.path() / "config.ini");
  const FileLock through_link(dir.file("config.ini"));
  EXPECT_EQ(through_link.lock_path(), dir.file("real.ini.lock"));
  EXPECT_THROW(FileLock(dir.file("real.ini"), {.bound = std::chrono::milliseconds(0)}),
               FileLockTimeout);
}

TEST(FileLockPosix, ALinkInTheLockFilesPlaceIsNotFollowed) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  std::filesystem::create_symlink("elsewhere", dir.path() / "config.ini.lock");
  try {
    const FileLock lock(path);
    ADD_FAILURE() << "locked";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("the lock file is a symbolic link"), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere"));
}

// A holder that is killed leaves no lock behind.
TEST(FileLockPosix, TheLockDiesWithItsHolder) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "x");
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const FileLock lock(path);
    if (::write(locked[1], "1", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  EXPECT_THROW(FileLock(path, {.bound = std::chrono::milliseconds(0)}), FileLockTimeout);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(locked[0]);
  ::close(locked[1]);
  EXPECT_NO_THROW(FileLock(path, {.bound = std::chrono::milliseconds(0)}));
}

}  // namespace
}  // namespace vyn::platform
