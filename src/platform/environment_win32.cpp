#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/wide_string_win32.h"

namespace vyn::platform {

char path_separator() { return '\\'; }

std::string expand_environment(std::string_view text) {
  const std::wstring source = detail::widen(text);
  std::vector<wchar_t> buffer(source.size() + 256);
  for (;;) {
    // The count includes the terminating null character.
    const DWORD needed = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(),
                                                     static_cast<DWORD>(buffer.size()));
    if (needed == 0) return std::string(text);
    if (needed <= buffer.size()) {
      return detail::narrow(std::wstring_view(buffer.data(), needed - 1));
    }
    buffer.resize(needed);
  }
}

// The C library keeps its own copy of the environment; _wputenv_s updates both.
void set_environment(std::string_view name, std::string_view value) {
  ::_wputenv_s(detail::widen(name).c_str(), detail::widen(value).c_str());
}

void unset_environment(std::string_view name) { ::_wputenv_s(detail::widen(name).c_str(), L""); }

std::string current_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // The count excludes the null character on success and includes it when asking for more.
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) return detail::narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

std::string executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A full buffer means the path was cut short.
    if (length < buffer.size()) return detail::narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vyn::platform
