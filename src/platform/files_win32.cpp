#include "platform/files.h"

#include <windows.h>

// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/files_win32.h"
#include "platform/temporary_file.h"
#include "platform/text_codec.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD code) {
  throw FileError(path + ": " + what + ": " + detail::system_message(code), static_cast<int>(code));
}

// `what` stays a plain pointer: nothing may allocate (and so touch the error) before it is read.
[[noreturn]] void fail_last(const char* what, const std::string& path) {
  const DWORD code = ::GetLastError();
  fail(what, path, code);
}

// Closes a handle on every path out.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

std::wstring wide_path(const std::string& path) {
  try {
    return detail::widen(path);
  } catch (const TextCodecError& error) {
    throw FileError(path + ": the path is not valid UTF-8: " + error.what(), ERROR_INVALID_NAME);
  }
}

// The path with its folder: Wine's ReplaceFileW refuses a bare file name ("config.ini", as a
// script gives it) with ERROR_DIRECTORY.
std::wstring full_path(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

void write_all(HANDLE file, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const DWORD chunk =
        content.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(content.size());
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) {
      fail_last("cannot write", path);
    }
    content.remove_prefix(written);
  }
}

// `path` opened for reading (shared with writers: the agent keeps its log open), or an invalid
// handle when nothing is there; anything but a file on a disk throws. `size` is its size.
HANDLE open_regular_file(const std::string& path, LastLink last, std::uint64_t& size) {
  const DWORD link = last == LastLink::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  Handle file(::CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | link, nullptr));
  if (!file.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return INVALID_HANDLE_VALUE;
    fail("cannot open for reading", path, code);
  }
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    throw FileError(path + ": is not a regular file (a pipe or a device)", ERROR_INVALID_HANDLE);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) fail_last("cannot read", path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    fail("cannot read", path, ERROR_ACCESS_DENIED);
  if (last == LastLink::refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw FileError(path + ": is a link (a reparse point), which is not followed here",
                    ERROR_CANT_ACCESS_FILE);
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file.release();
}

// Refuses a target that exists but may not be written: a read-only file stays untouched, as
// Windows itself would refuse to open it for writing.
void check_writable(const std::wstring& target, const std::string& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail("is a folder", path, ERROR_ACCESS_DENIED);
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    fail("cannot replace a read-only file", path, ERROR_ACCESS_DENIED);
  }
  const Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.valid()) fail_last("cannot open for writing", path);
}

// A new, empty file beside the target, opened for writing, or INVALID_HANDLE_VALUE with the
// reason in `code`. It holds the settings, secrets included, and is created with the target's
// security (`like`), not the folder's: a copy that the folder's inheritance opened to every user
// would show them while it exists, and for good when a killed save leaves it behind.
HANDLE create_temp(const std::string& path, detail::SecurityOfFile* like, std::string& temp,
                   DWORD& code) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_file_name(path, ::GetCurrentProcessId(), counter++);
    const HANDLE file =
        detail::create_file_like(wide_path(temp), like, GENERIC_WRITE, 0, CREATE_NEW);
    code = ::GetLastError();
    const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    if (file != INVALID_HANDLE_VALUE || !taken) return file;
  }
  code = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

// Without the right to create files in the folder the content is rewritten in place, as the
// file's own rights allow.
void overwrite_in_place(const std::wstring& target, const std::string& path,
                        std::string_view content) {
  const Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) fail_last("cannot open for writing", path);
  write_all(file.get(), content, path);
  if (!::FlushFileBuffers(file.get())) fail_last("cannot flush", path);
}

// Moves the finished temporary file into the target's place. `temp_holds_content` is set when
// the old file is gone and the temporary file must not be removed.
void move_into_place(const std::wstring& source, const std::wstring& target, bool exists,
                     const std::string& path, const std::string& temp, bool& temp_holds_content) {
  constexpr DWORD move_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (!exists) {
    if (!::MoveFileExW(source.c_str(), target.c_str(), move_flags)) {
      fail_last("cannot replace", path);
    }
    return;
  }
  // ReplaceFileW carries the old file's security descriptor and attributes over to the new one;
  // the attributes are set beforehand as well, for systems whose ReplaceFileW leaves them out.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    ::SetFileAttributesW(source.c_str(), attributes & kept);
  }
  if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
    return;
  }
  const DWORD code = ::GetLastError();
  if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT) fail("cannot replace", path, code);
  // The old file is gone already and the new content exists only in the temporary file: move it
  // into place, or keep it and say where it is.
  if (!::MoveFileExW(source.c_str(), target.c_str(), move_flags)) {
    const DWORD move_code = ::GetLastError();
    temp_holds_content = true;
    // Renamed, it is not taken for the litter of a killed save, which a later save removes.
    const std::string kept = detail::kept_file_name(path, temp);
    const bool renamed =
        ::MoveFileExW(source.c_str(), wide_path(kept).c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    throw FileError(path + ": cannot replace: " + detail::system_message(move_code) +
                        "; the new content is kept in " + (renamed ? kept : temp),
                    static_cast<int>(code));
  }
}

// Removes the temporary files beside `path` whose writers were killed before they finished.
void remove_abandoned_temporary_files(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
  const std::string target = path.substr(cut == std::string::npos ? 0 : cut + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileW(wide_path(join_path(folder, target + ".tmp*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const DWORD own = ::GetCurrentProcessId();
  do {
    const std::string name = detail::narrow(found.cFileName);
    const auto writer = detail::temporary_file_writer(name, target);
    if (writer && *writer != own && !detail::process_is_running(*writer)) {
      ::DeleteFileW(wide_path(join_path(folder, name)).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

bool detail::process_is_running(unsigned long process_id) {
  const Handle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id)));
  if (!process.valid()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exit_code = 0;
  return !::GetExitCodeProcess(process.get(), &exit_code) || exit_code == STILL_ACTIVE;
}

std::optional<std::string> read_file(const std::string& path, std::uint64_t max_bytes) {
  try {
    return read_file_if_present(path, max_bytes);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_file_if_present(const std::string& path, std::uint64_t max_bytes,
                                                LastLink last) {
  std::uint64_t size = 0;
  const Handle file(open_regular_file(path, last, size));
  if (!file.valid()) return std::nullopt;
  if (size > max_bytes) throw detail::too_large(path, size, max_bytes, ERROR_FILE_TOO_LARGE);
  std::string content;
  // One allocation for a file that keeps its size while it is read (a log may be very large).
  content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
      fail_last("cannot read", path);
    if (got == 0) break;
    content.append(buffer, got);
    if (content.size() > max_bytes)
      throw detail::too_large(path, content.size(), max_bytes, ERROR_FILE_TOO_LARGE);
  }
  return content;
}

std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t max_bytes,
                                       LastLink last) {
  FileTail tail;
  const Handle file(open_regular_file(path, last, tail.file_size));
  if (!file.valid()) return std::nullopt;
  const std::uint64_t start = tail.file_size > max_bytes ? tail.file_size - max_bytes : 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONGLONG>(start);
  if (!::SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) fail_last("cannot read", path);
  tail.bytes.resize(static_cast<std::size_t>(tail.file_size - start));
  std::size_t done = 0;
  while (done < tail.bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(tail.bytes.size() - done, 1 << 20));
    if (!::ReadFile(file.get(), tail.bytes.data() + done, want, &got, nullptr)) {
      fail_last("cannot read", path);
    }
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  tail.bytes.resize(done);
  return tail;
}

bool is_pipe(const std::string&) { return false; }

bool is_symbolic_link(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void replace_file_content(const std::string& path, std::string_view content, FileAccess) {
  const std::wstring target = full_path(wide_path(path));
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) check_writable(target, path, attributes);

  std::optional<detail::SecurityOfFile> security;
  if (exists) security.emplace(target, path);
  std::string temp;
  DWORD code = ERROR_SUCCESS;
  Handle file(create_temp(path, security ? &*security : nullptr, temp, code));
  if (!file.valid()) {
    if (exists && code == ERROR_ACCESS_DENIED) return overwrite_in_place(target, path, content);
    fail("cannot create a file beside", path, code);
  }
  const std::wstring source = full_path(wide_path(temp));
  bool keep_temp = false;
  try {
    write_all(file.get(), content, temp);
    if (!::FlushFileBuffers(file.get())) fail_last("cannot flush", temp);
    if (!::CloseHandle(file.release())) fail_last("cannot close", temp);
    move_into_place(source, target, exists, path, temp, keep_temp);
  } catch (...) {
    if (file.valid()) ::CloseHandle(file.release());
    if (!keep_temp) ::DeleteFileW(source.c_str());
    throw;
  }
  remove_abandoned_temporary_files(path);
}

detail::SecurityOfFile::SecurityOfFile(const std::wstring& file, const std::string& path) {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  const DWORD code = ::GetNamedSecurityInfoW(
      file.c_str(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
      &group, &dacl, nullptr, &source_);
  if (code != ERROR_SUCCESS) fail("cannot read the permissions of the file", path, code);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(source_, &control, &revision);
  ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorOwner(&descriptor_, owner, FALSE);
  ::SetSecurityDescriptorGroup(&descriptor_, group, FALSE);
  ::SetSecurityDescriptorDacl(&descriptor_, (control & SE_DACL_PRESENT) != 0, dacl, FALSE);
  ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

detail::SecurityOfFile::~SecurityOfFile() { ::LocalFree(source_); }

void detail::SecurityOfFile::drop_owner() {
  ::SetSecurityDescriptorOwner(&descriptor_, nullptr, FALSE);
}

HANDLE detail::create_file_like(const std::wstring& file, SecurityOfFile* like, DWORD access,
                                DWORD share, DWORD disposition) {
  const auto create = [&] {
    return ::CreateFileW(file.c_str(), access, share, like ? like->attributes() : nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE handle = create();
  if (handle == INVALID_HANDLE_VALUE && like && ::GetLastError() == ERROR_INVALID_OWNER) {
    like->drop_owner();
    handle = create();
  }
  return handle;
}

std::string detail::lock_file_path(const std::string& path) { return path + ".lock"; }

std::intptr_t detail::open_lock_file(const std::string& lock, const std::string& path) {
  const std::wstring wide = wide_path(lock);
  const std::wstring target = wide_path(path);
  // A lock file that is created gets the file's security, so that whoever may open the file
  // may open its lock, and no one else; it holds nothing, so the folder's will do otherwise.
  std::optional<SecurityOfFile> security;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    try {
      security.emplace(target, path);
    } catch (const FileError&) {
    }
  }
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = create_file_like(wide, security ? &*security : nullptr,
                                   GENERIC_READ | GENERIC_WRITE, share, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    // A lock only needs an open file: one the user may merely read will do.
    handle = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) fail_last("cannot open the lock file", lock);
  Handle opened(handle);
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    fail("the lock file is not a regular file", lock, ERROR_INVALID_HANDLE);
  }
  return reinterpret_cast<std::intptr_t>(opened.release());
}

bool detail::try_lock_file(std::intptr_t handle, const std::string& lock) {
  // A lock on the whole range of the lock file, which no one reads: the agent's reads of the
  // settings file itself never meet it.
  OVERLAPPED whole{};
  if (::LockFileEx(reinterpret_cast<HANDLE>(handle),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return false;
  fail("cannot lock", lock, code);
}

void detail::close_lock_file(std::intptr_t handle) {
  const HANDLE file = reinterpret_cast<HANDLE>(handle);
  // Unlocked first: a lock that only the close releases may stay a little while after it.
  OVERLAPPED whole{};
  ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  ::CloseHandle(file);
}

// The data folder's ACL decides who reads a new file, as for every file there.
void create_owner_only_file(const std::string&) {}

}  // namespace vyn::platform
