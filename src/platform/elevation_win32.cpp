/*
 * Checks for administrator rights with IsUserAnAdmin and relaunches through ShellExecuteExW with
 * the "runas" verb, converting both strings to UTF-16 first.
 */
#include "platform/elevation.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/text_codec.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {

bool is_user_admin() { return ::IsUserAnAdmin() != FALSE; }

RelaunchResult relaunch_elevated(const std::string& executable, const std::string& parameters) {
  std::wstring file;
  std::wstring wide_parameters;
  // A string that cannot be converted is returned as a failed start rather than thrown on.
  try {
    file = detail::widen(executable);
    wide_parameters = detail::widen(parameters);
  } catch (const TextCodecError& error) {
    return {false, std::string("cannot start the program elevated: ") + error.what()};
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process ends right after this call: the launch must be complete when it returns.
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (::ShellExecuteExW(&info)) return {true, {}};
  const DWORD code = ::GetLastError();
  // ERROR_CANCELLED is the user declining the elevation prompt; every other code is described by
  // the system's message for it.
  if (code == ERROR_CANCELLED) return {false, "the request for administrator rights was declined"};
  return {false, "cannot start " + executable + " elevated: " + detail::system_message(code)};
}

}  // namespace vyn::platform
