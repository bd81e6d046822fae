/*
 * Trims and measures white space in UTF-8 text, where white space is the set of code points that
 * is_space lists. An ASCII byte is tested directly, and only a byte at or above 0x80 makes the
 * code decode a whole code point through platform::utf8::next_code_point. rstrip steps back to a
 * code point's first byte with previous_start and then decodes it forward. The strip functions
 * return views into their input, so those views live only as long as the input does.
 */
#include "service/text.h"

#include "platform/unicode_case.h"
#include "platform/utf8.h"

namespace vyn::service::text {
namespace {

// Offset just past the leading white space of `text`, and the number of characters in it.
std::pair<std::size_t, std::size_t> skip_leading_space(std::string_view text) {
  std::size_t pos = 0;
  std::size_t characters = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {  // the common case, without decoding
      if (!is_space(byte)) break;
      ++pos;
      ++characters;
      continue;
    }
    std::size_t next = pos;
    // next_code_point moves `next` past the decoded code point, and pos takes that value only when
    // the code point is white space, so a break leaves pos at the first byte of the first other
    // character.
    if (!is_space(platform::utf8::next_code_point(text, next))) break;
    pos = next;
    ++characters;
  }
  return {pos, characters};
}

// Start of the code point that ends at `end` (exclusive).
std::size_t previous_start(std::string_view text, std::size_t end) {
  // Requires end > 0. The loop steps back over continuation bytes (10xxxxxx): for "é" (C3 A9) with
  // end 2, start is first 1, which holds A9, and then 0.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view rstrip(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto byte = static_cast<unsigned char>(text[end - 1]);
    if (byte < 0x80) {
      if (!is_space(byte)) break;
      --end;
      continue;
    }
    // The last byte belongs to a multi-byte code point, so the code finds that code point's first
    // byte before decoding it.
    std::size_t start = previous_start(text, end);
    std::size_t pos = start;
    if (!is_space(platform::utf8::next_code_point(text, pos))) break;
    // end moves to the code point's first byte, so a three-byte space such as U+3000 is dropped
    // whole, never one byte at a time.
    end = start;
  }
  return text.substr(0, end);
}

std::string_view lstrip(std::string_view text) {
  return text.substr(skip_leading_space(text).first);
}

std::string_view strip(std::string_view text) { return rstrip(lstrip(text)); }

// Counts characters, not bytes: for U+3000 followed by "x" the indent is 1, while the byte offset
// is 3.
std::size_t indent_of(std::string_view line) { return skip_leading_space(line).second; }

std::string to_lower(std::string_view text) { return platform::unicode::lower(text); }

}  // namespace vyn::service::text
