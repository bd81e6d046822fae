/*
 * Turns the bytes of a JSON input file into UTF-8 text, or throws std::runtime_error.
 * json_input_text looks at the leading bytes and sends marked UTF-16 to from_utf16, which joins
 * the 16-bit units read by unit_at into code points and appends them as UTF-8. Any other input,
 * less a UTF-8 mark, must be valid UTF-8.
 */
#include "tools/json_input.h"

#include <stdexcept>

#include "platform/utf8.h"

namespace vyn::tools {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

char16_t unit_at(std::string_view bytes, std::size_t pos, bool little_endian) {
  const auto first = static_cast<unsigned char>(bytes[pos]);
  const auto second = static_cast<unsigned char>(bytes[pos + 1]);
  // Example: bytes 0x41 0x00 give unit 0x0041 when little-endian and 0x4100 when big-endian.
  return static_cast<char16_t>(little_endian ? first | (second << 8) : (first << 8) | second);
}

std::string from_utf16(std::string_view bytes, bool little_endian) {
  if (bytes.size() % 2 != 0) throw std::runtime_error("UTF-16 text that ends in half a character");
  std::string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t pos = 0; pos < bytes.size(); pos += 2) {
    char32_t code_point = unit_at(bytes, pos, little_endian);
    // A high surrogate pairs only if a full next unit exists and is a low surrogate; otherwise the
    // check below throws, with pos counted from after the mark.
    if (code_point >= 0xD800 && code_point < 0xDC00 && pos + 3 < bytes.size()) {
      const char16_t low = unit_at(bytes, pos + 2, little_endian);
      if (low >= 0xDC00 && low < 0xE000) {
        // Example: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        pos += 2;
      }
    }
    if (code_point >= 0xD800 && code_point < 0xE000) {
      throw std::runtime_error("UTF-16 text with half a surrogate pair at byte " +
                               std::to_string(pos));
    }
    platform::utf8::append(text, code_point);
  }
  return text;
}

}  // namespace

std::string json_input_text(std::string_view bytes) {
  using namespace std::string_view_literals;
  // UTF-32 is tested first because its little-endian mark begins with the two bytes of the UTF-16
  // one.
  if (starts_with(bytes, "\xFF\xFE\x00\x00"sv) || starts_with(bytes, "\x00\x00\xFE\xFF"sv)) {
    throw std::runtime_error("the text is UTF-32; save it as UTF-8 or UTF-16");
  }
  if (starts_with(bytes, "\xFF\xFE"sv)) return from_utf16(bytes.substr(2), true);
  if (starts_with(bytes, "\xFE\xFF"sv)) return from_utf16(bytes.substr(2), false);
  if (starts_with(bytes, "\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
  if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0')) {
    throw std::runtime_error(
        "the text looks like UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 "
        "with its byte-order mark");
  }
  if (const auto invalid = platform::utf8::find_invalid(bytes)) {
    throw std::runtime_error("the text is not UTF-8 (byte " + std::to_string(*invalid) +
                             " is no part of a UTF-8 character; an ANSI code page?); save it "
                             "as UTF-8 or UTF-16");
  }
  return std::string(bytes);
}

}  // namespace vyn::tools
