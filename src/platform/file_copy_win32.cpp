/*
 * Makes a backup copy on Windows that carries the original's security. The original is opened as
 * itself, with no reparse point followed, and its security is taken into a SecurityOfFile. The
 * copy is then created new with that security through create_file_like, written, flushed and
 * closed. A name already taken returns false. Any failure after creation deletes the partial copy
 * and throws.
 */
#include "platform/file_copy.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "platform/files.h"
#include "platform/files_win32.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

[[noreturn]] void fail(const char* what, const std::string& path, DWORD code) {
  throw FileError(path + ": " + what + ": " + detail::system_message(code), static_cast<int>(code));
}

}  // namespace

bool create_file_copy(const std::string& original, const std::string& copy,
                      std::string_view content) {
  const std::wstring wide_copy = detail::widen(copy);
  // The original's security read from its own handle, the name opened as itself (a link is
  // never followed to take another file's rights).
  const HANDLE source =
      ::CreateFileW(detail::widen(original).c_str(), READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (source == INVALID_HANDLE_VALUE) fail("cannot open", original, ::GetLastError());
  // Held in an optional so that the source handle is closed on both the throwing path and the
  // normal one, before the copy is created.
  std::optional<detail::SecurityOfFile> taken;
  try {
    taken.emplace(source, original);
  } catch (...) {
    ::CloseHandle(source);
    throw;
  }
  ::CloseHandle(source);
  detail::SecurityOfFile& security = *taken;
  // CREATE_NEW refuses whatever is in the place already, a reparse point included.
  const HANDLE handle =
      detail::create_file_like(wide_copy, &security, GENERIC_WRITE, 0, CREATE_NEW);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
    fail("cannot create the copy", copy, code);
  }
  DWORD code = ERROR_SUCCESS;
  while (code == ERROR_SUCCESS && !content.empty()) {
    // WriteFile takes a DWORD count, so the content goes in pieces of at most 1 GiB. Three GiB
    // take three calls, or more after short writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, content.data(), chunk, &written, nullptr)) {
      code = ::GetLastError();
    } else {
      content.remove_prefix(written);
    }
  }
  if (code == ERROR_SUCCESS && !::FlushFileBuffers(handle)) code = ::GetLastError();
  // The handle is closed even after an error. Only the first error code is kept for the message.
  if (!::CloseHandle(handle) && code == ERROR_SUCCESS) code = ::GetLastError();
  if (code != ERROR_SUCCESS) {
    ::DeleteFileW(wide_copy.c_str());
    fail("cannot write the copy", copy, code);
  }
  return true;
}

}  // namespace vyn::platform
