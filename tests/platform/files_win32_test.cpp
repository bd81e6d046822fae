#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/wide_string_win32.h"
#include "probe_support.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// The file opened as another program may hold it: no one else may read, write or delete it.
HANDLE open_without_sharing(const std::filesystem::path& file) {
  return ::CreateFileW(file.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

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
  const HANDLE locked = open_without_sharing(dir.path() / "config.ini");
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_THROW(replace_file_content(path, "lost"), FileError);
  ::CloseHandle(locked);
  EXPECT_EQ(dir.read("config.ini"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ReadFileIfPresentWin32, FailsOnAFileOpenedWithoutSharing) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "kept");
  const HANDLE locked = open_without_sharing(dir.path() / "config.ini");
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_THROW(read_file_if_present(path), FileError);
  ::CloseHandle(locked);
  EXPECT_EQ(read_file_if_present(path), "kept");
}

TEST(ReplaceFileContentWin32, KeepsTheTemporaryFileOfARunningWriter) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "old");
  // The probe stands in for a writer that is still at work.
  std::wstring command = L"\"" + detail::widen(test::probe_path()) + L"\" hold vyn_files_test \"" +
                         (dir.path() / "ready").wstring() + L"\" \"" +
                         (dir.path() / "stop").wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
  ASSERT_TRUE(test::wait_for_file(dir.file("ready")));
  const std::string running = temporary_file_name(path, process.dwProcessId, 3);
  replace_file_content(running, "being written");
  replace_file_content(path, "new");
  EXPECT_EQ(read_file(running), "being written");
  dir.write("stop", "");
  ::WaitForSingleObject(process.hProcess, 30000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace
}  // namespace vyn::platform
