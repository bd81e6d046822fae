#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/log_file.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

// The file's DACL in SDDL ("D:P(A;;FA;;;SY)..."), or empty when it cannot be read.
std::wstring dacl_of(const std::filesystem::path& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  LPWSTR text = nullptr;
  std::wstring sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

// What the log creates, first and after a rotation, carries an ACL of its own: SYSTEM,
// Administrators and its creator, nothing inherited from the folder (whose ACL in ProgramData
// lets Users read). Wine keeps no ACL of its own making; it shows one from the POSIX mode.
TEST(LogFileWin32, CreatesEachFileForItsOwnerAlone) {
  const test::TempDir dir;
  LogFile log(dir.path().string(), "a.log");
  log.write("first\r\n");
  log.rotate({"a.1.log"});
  log.write("second\r\n");
  EXPECT_EQ(dir.read("a.1.log"), "first\r\n");
  EXPECT_EQ(dir.read("a.log"), "second\r\n");
  for (const char* name : {"a.log", "a.1.log"}) {
    const std::wstring dacl = dacl_of(dir.path() / name);
    const std::string shown(dacl.begin(), dacl.end());
    ASSERT_EQ(dacl.rfind(L"D:", 0), 0u) << name << ": " << shown;
    for (const wchar_t* others : {L";;;WD)", L";;;BU)", L";;;AU)", L";;;BG)"}) {
      EXPECT_EQ(dacl.find(others), std::wstring::npos) << name << ": " << shown;
    }
  }
}

// A second name for another file, or a link, at the log's name is refused, and the file it
// leads to keeps its content.
TEST(LogFileWin32, RefusesAHardLinkOrALinkAtItsName) {
  const test::TempDir dir;
  dir.write("outside.txt", "not the log's");
  std::filesystem::create_directory(dir.path() / "Agent");
  const std::string folder = (dir.path() / "Agent").string();
  const std::wstring log = (dir.path() / "Agent" / "a.log").wstring();

  ASSERT_TRUE(
      CreateHardLinkW(log.c_str(), (dir.path() / "outside.txt").wstring().c_str(), nullptr));
  try {
    LogFile opened(folder, "a.log");
    ADD_FAILURE() << "a hard link was opened";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("it has 2 links"), std::string::npos) << error.what();
  }
  ASSERT_TRUE(DeleteFileW(log.c_str()));

  if (!CreateSymbolicLinkW(log.c_str(), (dir.path() / "outside.txt").wstring().c_str(), 0)) {
    GTEST_SKIP() << "no right to make a symbolic link here";
  }
  const DWORD attributes = GetFileAttributesW(log.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system does not show a symbolic link as a reparse point (Wine)";
  }
  try {
    LogFile opened(folder, "a.log");
    opened.write("through the link");
    ADD_FAILURE() << "a symbolic link was opened";
  } catch (const FileError&) {
  }
  EXPECT_EQ(dir.read("outside.txt"), "not the log's");
}

}  // namespace
}  // namespace vyn::platform
