/*
 * Answers the system queries with Win32 calls, converting between the program's narrow strings and
 * the wide strings Windows takes.
 */
#include "platform/system_info.h"

#include <windows.h>

#include <optional>

#include "platform/text_codec.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace {

std::optional<std::wstring> wide_or_none(const std::string& path) {
  try {
    // A path that widen rejects cannot name a file, so path_exists reports it as absent instead of
    // throwing.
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
  // On success GetComputerNameW leaves in `size` the count of characters without the terminating
  // zero.
  return detail::narrow(std::wstring_view(name, size));
}

// GetVersionEx answers what the program's manifest claims to support; RtlGetVersion tells the
// truth.
std::string os_description() {
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get_version = ntdll ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(
                                       ::GetProcAddress(ntdll, "RtlGetVersion")))
                                 : nullptr;
  // RtlGetVersion returns an NTSTATUS, which is 0 for success.
  if (get_version == nullptr || get_version(&info) != 0) return "Windows (version unknown)";
  std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                     std::to_string(info.dwMinorVersion) + " (build " +
                     std::to_string(info.dwBuildNumber) + ")";
  const std::string service_pack = detail::narrow(info.szCSDVersion);
  // szCSDVersion holds the latest service pack's name and is empty when none is installed.
  if (!service_pack.empty()) text += " " + service_pack;
  return text;
}

LocalTime local_time_now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  // SYSTEMTIME's wMonth already runs 1-12 and wYear is the full year, so no offset is needed.
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool path_exists(const std::string& path) {
  const auto wide = wide_or_none(path);
  return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vyn::platform
