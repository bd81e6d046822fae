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
#include "platform/file_security_win32.h"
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
  void reset(HANDLE handle) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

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

// Reads the whole of an open file, bounded by `max_bytes`.
std::string read_all(HANDLE file, std::uint64_t size, const std::string& path,
                     std::uint64_t max_bytes) {
  if (size > max_bytes) throw detail::too_large(path, size, max_bytes, ERROR_FILE_TOO_LARGE);
  std::string content;
  // One allocation for a file that keeps its size while it is read (a log may be very large).
  content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) fail_last("cannot read", path);
    if (got == 0) break;
    content.append(buffer, got);
    if (content.size() > max_bytes)
      throw detail::too_large(path, content.size(), max_bytes, ERROR_FILE_TOO_LARGE);
  }
  return content;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// The name opened as itself, a link (any reparse point) included, never followed.
HANDLE open_no_follow(const std::wstring& path, DWORD access) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// "C:\..." rather than "\\?\C:\..." for a person to read.
std::string readable(const std::wstring& path) {
  const std::wstring_view prefix = L"\\\\?\\";
  return detail::narrow(std::wstring_view(path).starts_with(prefix) ? path.substr(prefix.size())
                                                                    : path);
}

// The file a writer of a path works on, opened (for reading, with READ_CONTROL) as itself: a
// link in the way is followed only when a trusted owner made it.
struct WriteTarget {
  std::wstring wide;  // the full path of the file at the end
  std::string path;   // the same, for messages
  Handle file{INVALID_HANDLE_VALUE};
  BY_HANDLE_FILE_INFORMATION info{};
  bool exists() const { return file.valid(); }
};

void open_write_target(const std::string& requested, bool follow, WriteTarget& target) {
  target.wide = full_path(wide_path(requested));
  target.path = requested;
  for (int links = 0;; ++links) {
    Handle file(open_no_follow(target.wide, GENERIC_READ));
    if (!file.valid()) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return;
      fail("cannot open", target.path, code);
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
      throw FileError(target.path +
                          ": cannot replace what is not a regular file (a pipe or a "
                          "device)",
                      ERROR_INVALID_HANDLE);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) fail_last("cannot read", target.path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      target.file.reset(file.release());
      target.info = info;
      return;
    }
    if (!follow) {
      throw FileError(target.path +
                          ": is a link (a reparse point), which is never written "
                          "through here; nothing is changed",
                      ERROR_CANT_ACCESS_FILE);
    }
    detail::check_owner(file.get(), target.path, "the link (a reparse point)");
    if (links == 8) fail("cannot follow", requested, ERROR_CANT_RESOLVE_FILENAME);
    // Where the checked link leads: the name is opened through, and must still be that link.
    const Handle through(::CreateFileW(target.wide.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
    if (!through.valid()) fail_last("cannot follow the link", target.path);
    wchar_t final_path[32768];
    const DWORD length = ::GetFinalPathNameByHandleW(through.get(), final_path, 32768, 0);
    if (length == 0 || length >= 32768) fail_last("cannot follow the link", target.path);
    const Handle again(open_no_follow(target.wide, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION now{};
    if (!again.valid() || !::GetFileInformationByHandle(again.get(), &now) ||
        identity_of(now) != identity_of(info)) {
      fail("the link was replaced while it was followed; nothing is changed", target.path,
           ERROR_CANT_ACCESS_FILE);
    }
    target.wide.assign(final_path, length);
    target.path = readable(target.wide);
  }
}

// What a writer refuses to replace, whatever it may do to the file.
void check_replaceable(const WriteTarget& target) {
  const DWORD attributes = target.info.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) fail("is a folder", target.path, ERROR_ACCESS_DENIED);
  detail::check_owner(target.file.get(), target.path, "the file");
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    fail("cannot replace a read-only file", target.path, ERROR_ACCESS_DENIED);
  }
  // Opened for writing as itself, and closed at once: nothing is written through the name.
  const Handle probe(::CreateFileW(target.wide.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!probe.valid()) fail_last("cannot open for writing", target.path);
}

// The file at the name now is the one that was read (or, none having been read, there is none).
void check_still_read(const FileToReplace& read, const FileIdentity* now, const std::string& path) {
  if (!read.identity && now == nullptr) return;
  if (read.identity && now != nullptr && *read.identity == *now) return;
  throw FileError(path + (read.identity ? ": was replaced or removed" : ": was created") +
                      " by someone else after it was read; nothing is changed",
                  ERROR_CANT_ACCESS_FILE);
}

// The identity of what the name holds now, itself and not followed; nothing when it is free.
std::optional<FileIdentity> identity_now(const std::wstring& path) {
  const Handle file(open_no_follow(path, FILE_READ_ATTRIBUTES));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return identity_of(info);
}

// A new, empty file beside the target, opened for writing, or INVALID_HANDLE_VALUE with the
// reason in `code`. It holds the settings, secrets included, and is created with the target's
// security (`like`) or, for a new target, its creator's alone, never the folder's: a copy that
// the folder's inheritance opened to every user would show them while it exists, and for good
// when a killed save leaves it behind.
HANDLE create_temp(const std::string& path, detail::SecurityOfFile* like,
                   detail::OwnerOnlySecurity* fresh, std::string& temp, DWORD& code) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = temporary_file_name(path, ::GetCurrentProcessId(), counter++);
    const HANDLE file =
        like ? detail::create_file_like(wide_path(temp), like, GENERIC_WRITE, 0, CREATE_NEW)
             : ::CreateFileW(wide_path(temp).c_str(), GENERIC_WRITE, 0, fresh->attributes(),
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
    code = ::GetLastError();
    const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    if (file != INVALID_HANDLE_VALUE || !taken) return file;
  }
  code = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

// Moves the finished temporary file into the target's place by a rename of the name itself:
// a link that came there meanwhile is replaced, not followed. A target that was absent is
// created only while the name is still free.
void move_into_place(const std::wstring& source, const WriteTarget& target, bool exists,
                     DWORD attributes) {
  if (exists) {
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    ::SetFileAttributesW(source.c_str(), attributes & kept);
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!::MoveFileExW(source.c_str(), target.wide.c_str(), flags)) {
    fail_last("cannot replace", target.path);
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
  return read_all(file.get(), size, path, max_bytes);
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

bool is_symbolic_link(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileToReplace read_file_to_replace(const std::string& path, std::uint64_t max_bytes) {
  WriteTarget target;
  open_write_target(path, true, target);
  FileToReplace read;
  if (!target.exists()) return read;
  if (target.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    fail("cannot read", target.path, ERROR_ACCESS_DENIED);
  }
  detail::check_owner(target.file.get(), target.path, "the file");
  const std::uint64_t size =
      (static_cast<std::uint64_t>(target.info.nFileSizeHigh) << 32) | target.info.nFileSizeLow;
  read.content = read_all(target.file.get(), size, target.path, max_bytes);
  read.identity = identity_of(target.info);
  return read;
}

void replace_file_content(const std::string& requested, std::string_view content,
                          const ReplaceRules& rules) {
  WriteTarget target;
  open_write_target(requested, rules.last == LastLink::follow, target);
  const bool exists = target.exists();
  const std::string& path = target.path;
  const FileIdentity old = identity_of(target.info);
  if (rules.read) check_still_read(*rules.read, exists ? &old : nullptr, path);
  std::optional<detail::SecurityOfFile> security;
  std::optional<detail::OwnerOnlySecurity> fresh;
  if (exists) {
    check_replaceable(target);
    // From the checked file's own handle, never from what the name leads to later.
    security.emplace(target.file.get(), path);
    // Closed before the rename, which replaces it.
    ::CloseHandle(target.file.release());
  } else {
    fresh.emplace(path);
  }
  std::string temp;
  DWORD code = ERROR_SUCCESS;
  Handle file(create_temp(readable(target.wide), security ? &*security : nullptr,
                          fresh ? &*fresh : nullptr, temp, code));
  if (!file.valid()) {
    throw FileError(path + ": cannot create a file in its folder (" + detail::system_message(code) +
                        "); a save writes a new file there and renames it into place, never "
                        "rewriting the file itself, so nothing is changed",
                    static_cast<int>(code));
  }
  const std::wstring source = full_path(wide_path(temp));
  try {
    write_all(file.get(), content, temp);
    if (!::FlushFileBuffers(file.get())) fail_last("cannot flush", temp);
    if (!::CloseHandle(file.release())) fail_last("cannot close", temp);
    // The name must still lead to the file that was checked (or to none), right before the
    // rename; whatever comes after that is replaced by the rename, not written through.
    const std::optional<FileIdentity> now = identity_now(target.wide);
    check_still_read(FileToReplace{std::nullopt, exists ? std::optional(old) : std::nullopt},
                     now ? &*now : nullptr, path);
    move_into_place(source, target, exists, target.info.dwFileAttributes);
  } catch (...) {
    if (file.valid()) ::CloseHandle(file.release());
    ::DeleteFileW(source.c_str());
    throw;
  }
  remove_abandoned_temporary_files(readable(target.wide));
}

void detail::SecurityOfFile::take(PSID owner, PSID group, PACL dacl) {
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

detail::SecurityOfFile::SecurityOfFile(HANDLE file, const std::string& path) {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  const DWORD code = ::GetSecurityInfo(
      file, SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
      &group, &dacl, nullptr, &source_);
  if (code != ERROR_SUCCESS) fail("cannot read the permissions of the file", path, code);
  take(owner, group, dacl);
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

std::intptr_t detail::open_lock_file(const std::string& path, std::string& lock) {
  WriteTarget target;
  open_write_target(path, true, target);
  lock = target.path + ".lock";
  const std::wstring wide = target.wide + L".lock";
  // The lock file holds nothing, but is its creator's alone: no one else may plant it.
  OwnerOnlySecurity security(lock);
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD as_itself = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                security.attributes(), OPEN_ALWAYS, as_itself, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    // A lock only needs an open file: one the user may merely read will do.
    handle = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, as_itself,
                           nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) fail_last("cannot open the lock file", lock);
  Handle opened(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    fail("the lock file is not a regular file", lock, ERROR_INVALID_HANDLE);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    fail("the lock file is a link (a reparse point)", lock, ERROR_CANT_ACCESS_FILE);
  }
  check_owner(handle, lock, "the lock file");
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

bool create_owner_only(const std::string& path, std::string* error) {
  try {
    detail::OwnerOnlySecurity security(path);
    const HANDLE file =
        ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail_last("cannot create", path);
    ::CloseHandle(file);
    return true;
  } catch (const FileError& failure) {
    if (error != nullptr) *error = failure.what();
    return false;
  }
}

}  // namespace vyn::platform
