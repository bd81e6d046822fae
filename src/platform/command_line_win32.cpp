/*
 * Rebuilds the arguments from the wide command line and converts each one to UTF-8. It falls back
 * to argv unchanged when the system cannot split the line.
 */
#include "platform/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_string_win32.h"

namespace vyn::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(detail::narrow(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace vyn::platform
