#include "platform/text_codec_win32.h"

#include <windows.h>

#include <cstdio>
#include <optional>

#include "platform/agent_codec.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "platform/wide_string_win32.h"

namespace vyn::platform {
namespace detail {
namespace {

constexpr unsigned gb18030 = 54936;

[[noreturn]] void unsupported(unsigned code_page, DWORD code) {
  throw TextCodecError(
      "code page " + std::to_string(code_page) + " cannot be used: " + system_message(code), 0);
}

std::string hex_byte(char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned char>(byte));
  return text;
}

// The whole input decoded, or nothing when some byte cannot be decoded, by Windows or by the
// agent's reader.
std::optional<std::wstring> try_decode(std::string_view bytes, unsigned code_page) {
  if (bytes.empty()) return std::wstring();
  if (agent_codec::first_unreadable_byte(bytes, code_page)) return std::nullopt;
  const int length = checked_length(bytes.size());
  const int count =
      ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (count == 0) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NO_UNICODE_TRANSLATION) return std::nullopt;
    unsupported(code_page, code);
  }
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), count);
  return wide;
}

// Length of the character starting at `pos` (the shortest run of bytes that decodes: a lead byte
// alone never does), or 0 when no character starts there.
std::size_t character_length(std::string_view bytes, std::size_t pos, unsigned code_page) {
  constexpr std::size_t longest = 4;  // GB18030 and UTF-8
  for (std::size_t length = 1; length <= longest && pos + length <= bytes.size(); ++length) {
    if (try_decode(bytes.substr(pos, length), code_page)) return length;
  }
  return 0;
}

// Windows documents that the UTF-8 and GB18030 converters refuse WC_NO_BEST_FIT_CHARS and a
// used-default flag; they report an unconvertible character as an error instead.
bool reports_errors_itself(unsigned code_page) {
  return code_page == CP_UTF8 || code_page == gb18030;
}

// The input encoded, or nothing when some character has no exact form in the code page that the
// agent's reader reads back.
std::optional<std::string> try_encode(std::wstring_view wide, unsigned code_page) {
  if (wide.empty()) return std::string();
  const bool own_errors = reports_errors_itself(code_page);
  const DWORD flags = own_errors ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* const used_default_flag = own_errors ? nullptr : &used_default;
  const int length = checked_length(wide.size());
  const int count = ::WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0,
                                          nullptr, used_default_flag);
  if (count == 0) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_NO_UNICODE_TRANSLATION) return std::nullopt;
    unsupported(code_page, code);
  }
  if (used_default) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(count), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), length, bytes.data(), count, nullptr,
                        used_default_flag);
  if (used_default || agent_codec::first_unreadable_byte(bytes, code_page)) return std::nullopt;
  return bytes;
}

}  // namespace

std::string decode_text(std::string_view bytes, unsigned code_page) {
  if (const auto wide = try_decode(bytes, code_page)) return narrow(*wide);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = character_length(bytes, pos, code_page);
    if (length == 0) break;
    pos += length;
  }
  const std::string byte = pos < bytes.size() ? " (" + hex_byte(bytes[pos]) + ")" : "";
  throw TextCodecError("byte " + std::to_string(pos) + byte + " is not valid in code page " +
                           std::to_string(code_page),
                       pos);
}

std::string decode_text_lossy(std::string_view bytes, unsigned code_page) {
  if (const auto wide = try_decode(bytes, code_page)) return narrow(*wide);
  std::wstring wide;
  std::size_t run = 0;  // start of the decodable bytes not yet converted
  const auto flush = [&](std::size_t end) {
    if (end > run) wide += *try_decode(bytes.substr(run, end - run), code_page);
  };
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = character_length(bytes, pos, code_page);
    if (length > 0) {
      pos += length;
      continue;
    }
    flush(pos);
    wide += L'\xFFFD';
    run = ++pos;
  }
  flush(bytes.size());
  return narrow(wide);
}

std::string encode_text(std::string_view text, unsigned code_page) {
  if (const auto bytes = try_encode(widen(text), code_page)) return *bytes;
  // Find the culprit one character at a time, to name it and its place.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t code = utf8::next_code_point(text, pos);
    if (!try_encode(widen(text.substr(start, pos - start)), code_page)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      throw TextCodecError("character " + std::string(name) + " at byte " + std::to_string(start) +
                               " cannot be written in code page " + std::to_string(code_page),
                           start);
    }
  }
  throw TextCodecError("text cannot be written in code page " + std::to_string(code_page),
                       text.size());
}

}  // namespace detail

unsigned system_code_page() { return ::GetACP(); }

std::string decode_system_text(std::string_view bytes) {
  return detail::decode_text(bytes, ::GetACP());
}

std::string decode_system_text(std::string&& bytes) {
  return decode_system_text(std::string_view(bytes));
}

std::string encode_system_text(std::string_view text) {
  return detail::encode_text(text, ::GetACP());
}

std::string decode_system_text_lossy(std::string_view bytes) {
  return detail::decode_text_lossy(bytes, ::GetACP());
}

std::optional<std::string> encode_text_in_code_page(std::string_view text, unsigned code_page) {
  try {
    return detail::encode_text(text, code_page);
  } catch (const TextCodecError&) {
    return std::nullopt;
  }
}

}  // namespace vyn::platform
