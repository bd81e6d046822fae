#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace vyn::platform
