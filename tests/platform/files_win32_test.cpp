#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

TEST(ReplaceFileContentWin32, KeepsTheOldFilesAttributes) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  const std::wstring wide = (dir.path() / "config.ini").wstring();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  if ((::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0) {
    GTEST_SKIP() << "this file system does not keep the hidden attribute";
  }
  replace_file_content(path, "new");
  EXPECT_EQ(dir.read("config.ini"), "new");
  EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(ReplaceFileContentWin32, RefusesAFileOpenedWithoutSharing) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "kept");
  const std::wstring wide = (dir.path() / "config.ini").wstring();
  const HANDLE locked = ::CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_THROW(replace_file_content(path, "lost"), FileError);
  ::CloseHandle(locked);
  EXPECT_EQ(dir.read("config.ini"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace vyn::platform
