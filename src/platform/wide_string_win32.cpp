/*
 * Converts text between UTF-8 and the UTF-16 that the wide Win32 calls take, and turns a system
 * error code into a one-line UTF-8 message. Each conversion returns early on empty input, asks for
 * the output size with a first call that passes no buffer, then fills a string of that size with a
 * second call.
 */
#include "platform/wide_string_win32.h"

#include <windows.h>

#include <climits>

#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace vyn::platform::detail {
// The conversion calls take lengths as int, so a larger size is refused before it could wrap into
// a negative or wrong count; the error's offset is 0.
int checked_length(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw TextCodecError("text of " + std::to_string(size) + " bytes is too long to convert", 0);
  }
  return static_cast<int>(size);
}

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Validation runs first so that the offset of the first bad byte can be reported.
  if (const auto bad = utf8::find_invalid(utf8)) {
    throw TextCodecError("byte " + std::to_string(*bad) + " is not valid UTF-8", *bad);
  }
  const int length = checked_length(utf8.size());
  const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), count);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = checked_length(wide.size());
  const int count =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), count, nullptr, nullptr);
  return text;
}

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the pointer
  // it is given, which is why it is released with LocalFree below.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) message = narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  // For example, "Access is denied.\r\n" with code 5 ends as "Access is denied (error 5)".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "system error";
  return message + " (error " + std::to_string(code) + ")";
}

}  // namespace vyn::platform::detail
