#include "platform/system_info.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/text_codec.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

// Closes a file handle on every path out.
struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<void, HandleCloser>;

std::optional<std::wstring> wide_or_none(const std::string& path) {
  try {
    return detail::widen(path);
  } catch (const TextCodecError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  return detail::narrow(std::wstring_view(name, size));
}

// GetVersionEx answers what the program's manifest claims to support; RtlGetVersion tells the
// truth.
std::string os_description() {
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get_version =
      ntdll ? reinterpret_cast<RtlGetVersion>(
                  reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  if (get_version == nullptr || get_version(&info) != 0) return "Windows (version unknown)";
  std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                     std::to_string(info.dwMinorVersion) + " (build " +
                     std::to_string(info.dwBuildNumber) + ")";
  const std::string service_pack = detail::narrow(info.szCSDVersion);
  if (!service_pack.empty()) text += " " + service_pack;
  return text;
}

LocalTime local_time_now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool path_exists(const std::string& path) {
  const auto wide = wide_or_none(path);
  return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<FileTail> read_file_tail(const std::string& path, std::uint64_t max_bytes) {
  const auto wide = wide_or_none(path);
  if (!wide) return std::nullopt;
  // Shared with writers: the agent keeps its log open.
  const HANDLE opened = ::CreateFileW(wide->c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const FileHandle file(opened);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return std::nullopt;
  FileTail tail;
  tail.file_size = static_cast<std::uint64_t>(size.QuadPart);
  const std::uint64_t start = tail.file_size > max_bytes ? tail.file_size - max_bytes : 0;
  LARGE_INTEGER offset{};
  offset.QuadPart = static_cast<LONGLONG>(start);
  if (!::SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN)) return std::nullopt;
  tail.bytes.resize(static_cast<std::size_t>(tail.file_size - start));
  std::size_t done = 0;
  while (done < tail.bytes.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(tail.bytes.size() - done, 1 << 20));
    if (!::ReadFile(file.get(), tail.bytes.data() + done, want, &got, nullptr)) return std::nullopt;
    if (got == 0) break;  // the file shrank meanwhile
    done += got;
  }
  tail.bytes.resize(done);
  return tail;
}

}  // namespace vyn::platform
