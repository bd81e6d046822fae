/*
 * Windows version of the same read-only file and path checks. UTF-8 paths are widened first, and
 * conversion failure is reported as missing. Attributes are asked before opening, so a folder is
 * reported as such. The file is opened with every sharing right. Only disk files are accepted. The
 * HANDLE is kept as an intptr_t in ReadOnlyFile and turned back by as_handle. Identity, size and
 * write time come from GetFileInformationByHandle. System error codes are mapped to FileProblem or
 * carried in FileError with the system message.
 */
#include "platform/read_only_file.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

// Every right stays with the writer: it may append, rename the log away or delete it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Invalid names and unreachable network paths count as missing. A sharing violation counts as
// denied access.
FileProblem problem_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return FileProblem::missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return FileProblem::access_denied;
    default:
      return FileProblem::other;
  }
}

// FILETIME counts 100-nanosecond ticks from its own epoch, not the Unix one. 10'000'000 ticks (one
// second) gives 1'000'000'000.
std::int64_t nanoseconds(const FILETIME& time) {
  const auto ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks) * 100;
}

// Each 64-bit value is its high half shifted by 32 or-ed with its low half. For example,
// nFileSizeHigh 1 and nFileSizeLow 16 gives 4'294'967'312.
FileState state_of(const BY_HANDLE_FILE_INFORMATION& info) {
  FileState state;
  state.identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  state.modified_ns = nanoseconds(info.ftLastWriteTime);
  return state;
}

// Turns a TextCodecError from the conversion into false, so callers can return a problem instead
// of throwing.
bool wide(const std::string& path, std::wstring& out) {
  try {
    out = detail::widen(path);
    return true;
  } catch (const TextCodecError&) {
    return false;
  }
}

}  // namespace

ReadOnlyFile::Opened ReadOnlyFile::open(const std::string& path) {
  std::wstring name;
  if (!wide(path, name)) return {nullptr, FileProblem::missing, "the path is not valid UTF-8"};
  // CreateFileW without backup semantics fails on a folder. Asking for the attributes first
  // reports folder instead of that failure.
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return {nullptr, problem_of(code), detail::system_message(code)};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {nullptr, FileProblem::folder, {}};
  const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return {nullptr, problem_of(code), detail::system_message(code)};
  }
  // Pipes and character devices are refused. The handle is closed here because no ReadOnlyFile
  // owns it yet.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return {nullptr, FileProblem::not_regular, {}};
  }
  return {
      std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(reinterpret_cast<std::intptr_t>(file), path)),
      FileProblem::none,
      {}};
}

ReadOnlyFile::~ReadOnlyFile() { ::CloseHandle(as_handle(handle_)); }

// Windows error codes are cast to int for FileError.
FileState ReadOnlyFile::state() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(as_handle(handle_), &info)) {
    const DWORD code = ::GetLastError();
    throw FileError(path_ + ": cannot look at the file: " + detail::system_message(code),
                    static_cast<int>(code));
  }
  return state_of(info);
}

// Each pass reads at most 1 GiB, because ReadFile takes a DWORD count; a 3 GiB buffer takes three
// passes. The 64-bit position is split across OVERLAPPED, so 0x1'0000'0010 gives Offset 0x10 and
// OffsetHigh 1.
std::size_t ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::uint64_t at = offset + done;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t left = buffer.size() - done;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(as_handle(handle_), buffer.data() + done, chunk, &got, &place)) {
      const DWORD code = ::GetLastError();
      // Reading at or past the end can fail with ERROR_HANDLE_EOF. That ends the loop with the
      // bytes read so far, the same as a zero-byte read.
      if (code == ERROR_HANDLE_EOF) break;
      throw FileError(path_ + ": cannot read: " + detail::system_message(code),
                      static_cast<int>(code));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

PathState path_state(const std::string& path) {
  std::wstring name;
  if (!wide(path, name)) return {FileProblem::missing, {}};
  // Attributes only: no right to read is needed to look, and a folder opens too.
  const HANDLE file = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {problem_of(::GetLastError()), {}};
  // The checks run in order: information, then folder, then disk type. The state is filled only
  // when all pass, and the handle is closed on every path.
  PathState result;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) {
    result.problem = problem_of(::GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.problem = FileProblem::folder;
  } else if (::GetFileType(file) != FILE_TYPE_DISK) {
    result.problem = FileProblem::not_regular;
  } else {
    result.state = state_of(info);
  }
  ::CloseHandle(file);
  return result;
}

}  // namespace vyn::platform
