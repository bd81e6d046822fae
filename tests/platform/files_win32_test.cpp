#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>

#include "platform/file_lock.h"
#include "platform/file_security_win32.h"
#include "platform/files.h"
#include "platform/files_win32.h"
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

// The DACL of a file in SDDL ("D:P(...)" when protected), or nothing when it cannot be read.
std::wstring dacl_of(const std::filesystem::path& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"";
  }
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
  std::wstring dacl = text ? text : L"";
  ::LocalFree(text);
  ::LocalFree(descriptor);
  return dacl;
}

bool set_security(const std::filesystem::path& file, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return false;
  }
  const bool set =
      ::SetFileSecurityW(file.wstring().c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
  ::LocalFree(descriptor);
  return set;
}

// The DACL that a file for its creator alone gets, in SDDL.
std::string owner_only_dacl() {
  return "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + detail::narrow(detail::current_user_sid()) + ")";
}

// The settings file of the agent's data folder is open to administrators only, inside a folder
// that hands read access down to every user: a save's temporary file and the lock file are as
// closed as the settings file while they exist, not as open as the folder.
TEST(FileSecurityWin32, NewFilesBesideTheSettingsTakeItsDaclNotTheFolders) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", "secret");
  ASSERT_TRUE(set_security(dir.path(), L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FR;;;BU)"));
  ASSERT_TRUE(set_security(dir.path() / "config.ini", L"D:P(A;;FA;;;BA)(A;;FA;;;SY)"));
  const std::wstring settings_dacl = dacl_of(dir.path() / "config.ini");
  if (settings_dacl != L"D:P(A;;FA;;;BA)(A;;FA;;;SY)") {
    GTEST_SKIP() << "this system keeps no security descriptor of a file (read back: "
                 << detail::narrow(settings_dacl) << ")";
  }

  const HANDLE settings =
      ::CreateFileW((dir.path() / "config.ini").wstring().c_str(), READ_CONTROL, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(settings, INVALID_HANDLE_VALUE) << ::GetLastError();
  detail::SecurityOfFile security(settings, path);
  ::CloseHandle(settings);
  const HANDLE temp = detail::create_file_like((dir.path() / "config.ini.tmp1-0").wstring(),
                                               &security, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE) << ::GetLastError();
  ::CloseHandle(temp);
  EXPECT_EQ(detail::narrow(dacl_of(dir.path() / "config.ini.tmp1-0")),
            detail::narrow(settings_dacl));

  // The lock file holds nothing, and is its creator's alone.
  { const FileLock lock(path); }
  EXPECT_EQ(detail::narrow(dacl_of(dir.path() / "config.ini.lock")), owner_only_dacl());

  // A save keeps the settings file's own DACL.
  replace_file_content(path, "new secret");
  EXPECT_EQ(detail::narrow(dacl_of(dir.path() / "config.ini")), detail::narrow(settings_dacl));
}

// A settings file that a writer creates (apply, the module) holds secrets from its first byte:
// it is closed to everyone but SYSTEM, the Administrators and its creator, not as open as the
// folder that would hand read access down to every user.
TEST(FileSecurityWin32, ANewSettingsFileIsItsCreatorsAlone) {
  const test::TempDir dir;
  ASSERT_TRUE(set_security(dir.path(), L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FR;;;BU)"));
  const std::string probe = dir.write("probe", "");
  ASSERT_TRUE(set_security(probe, L"D:P(A;;FA;;;BA)(A;;FA;;;SY)"));
  if (const std::wstring kept = dacl_of(probe); kept != L"D:P(A;;FA;;;BA)(A;;FA;;;SY)") {
    GTEST_SKIP() << "this system keeps no security descriptor of a file (read back: "
                 << detail::narrow(kept) << ")";
  }
  const std::string path = dir.file("config.ini");
  replace_file_content(path, "[dbStore]\ndb_password = secret\n");
  const std::string dacl = detail::narrow(dacl_of(path));
  EXPECT_EQ(dacl, owner_only_dacl());
  EXPECT_TRUE(create_owner_only(dir.file("new.log")));
  EXPECT_EQ(detail::narrow(dacl_of(dir.path() / "new.log")), owner_only_dacl());
  EXPECT_FALSE(create_owner_only(dir.file("new.log")));
}

}  // namespace
}  // namespace vyn::platform
