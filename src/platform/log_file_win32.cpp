#include "platform/log_file.h"

#include <windows.h>
// After <windows.h>:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <utility>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {

class LogFile::Handle {
 public:
  ~Handle() {
    close_file();
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  }
  void close_file() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE));
  }
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
};

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& why, DWORD code) {
  throw FileError("cannot open " + path + ": " + why, static_cast<int>(code));
}

[[noreturn]] void fail_code(const std::string& path, DWORD code) {
  fail(path, detail::system_message(code), code);
}

// The SID of the user this process runs as, in its string form.
std::wstring process_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// The file's owner is this program's user, or the Administrators group or SYSTEM (what an
// elevated program creates belongs to Administrators).
bool owned_by_program(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool owned = IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
               IsWellKnownSid(owner, WinLocalSystemSid);
  LPWSTR text = nullptr;
  if (!owned && ConvertSidToStringSidW(owner, &text)) {
    owned = process_user_sid() == text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return owned;
}

// A new file (never one that exists, nor a name that a reparse point holds) for its owner alone.
HANDLE create_owner_only(const std::wstring& path, DWORD access, DWORD share) {
  const std::wstring sddl =
      L"D:P(A;;FA;;;SY)(A;;FA;;;BA)" +
      (process_user_sid().empty() ? std::wstring() : L"(A;;FA;;;" + process_user_sid() + L")");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  HANDLE file = CreateFileW(path.c_str(), access, share, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  SetLastError(code);
  return file;
}

// Opens the file at `path`: what is there (a reparse point itself, never what it leads to), or a
// new file with an ACL of its own: SYSTEM, Administrators and the creating user, nothing
// inherited from the folder.
HANDLE open_or_create(const std::wstring& path) {
  constexpr DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    file = create_owner_only(path, access, share);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Only a regular file with one name that belongs to the program is written.
void check_owned_file(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    fail(path, "it is not a regular file", ERROR_INVALID_PARAMETER);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    fail(path, "it is a link (a reparse point)", ERROR_CANT_ACCESS_FILE);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    fail(path, "it is not a regular file", ERROR_DIRECTORY);
  }
  if (info.nNumberOfLinks != 1) {
    fail(path,
         "it has " + std::to_string(info.nNumberOfLinks) + " links (another name leads to it)",
         ERROR_TOO_MANY_LINKS);
  }
  if (!owned_by_program(file)) {
    fail(path, "it belongs to neither this program's user nor the Administrators",
         ERROR_ACCESS_DENIED);
  }
}

HANDLE open_checked(const std::string& path, std::uint64_t& size) {
  HANDLE file = open_or_create(detail::widen(path));
  if (file == INVALID_HANDLE_VALUE) fail_code(path, GetLastError());
  try {
    check_owned_file(file, path);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  LARGE_INTEGER bytes{};
  GetFileSizeEx(file, &bytes);
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return file;
}

}  // namespace

LogFile::LogFile(const std::string& folder, const std::string& name)
    : handle_(std::make_unique<Handle>()), path_(join_path(folder, name)), name_(name) {
  // Held open without FILE_SHARE_DELETE: nobody renames or replaces the folder meanwhile.
  HANDLE dir = CreateFileW(detail::widen(folder).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) fail_code(path_, GetLastError());
  handle_->folder = dir;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(dir, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    fail(path_, "the folder " + folder + " is not a folder (or is a link)", ERROR_DIRECTORY);
  }
  handle_->file = open_checked(path_, handle_->size);
}

LogFile::~LogFile() = default;

void LogFile::write(std::string_view bytes) {
  if (handle_->file == INVALID_HANDLE_VALUE) {
    throw FileError(path_ + ": the log is closed", ERROR_INVALID_HANDLE);
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    if (!WriteFile(handle_->file, bytes.data(), chunk, &written, nullptr)) {
      const DWORD code = GetLastError();
      throw FileError("cannot write " + path_ + ": " + detail::system_message(code),
                      static_cast<int>(code));
    }
    handle_->size += written;
    bytes.remove_prefix(written);
  }
}

std::uint64_t LogFile::size() const { return handle_->size; }

const std::string& LogFile::path() const { return path_; }

void LogFile::rotate(const std::vector<std::string>& older) {
  handle_->close_file();
  const std::string folder = path_.substr(0, path_.size() - name_.size());
  const auto in_folder = [&](const std::string& name) { return detail::widen(folder + name); };
  // From the oldest on: a move renames a link itself, never what it leads to.
  for (std::size_t i = older.size(); i-- > 0;) {
    const std::string& from = i == 0 ? name_ : older[i - 1];
    MoveFileExW(in_folder(from).c_str(), in_folder(older[i]).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  if (older.empty()) DeleteFileW(in_folder(name_).c_str());
  // Normally created anew; what another writer's rotation created meanwhile is checked as any.
  std::uint64_t size = 0;
  handle_->file = open_checked(path_, size);
  handle_->size = size;
}

}  // namespace vyn::platform
