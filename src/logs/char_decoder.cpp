/*
 * Reads log bytes one character at a time in one of four modes picked at construction: UTF-8,
 * UTF-16 in either byte order, or a 256-entry table built from the system code page for other code
 * pages. next() dispatches on the mode, char_start() steps back to a character's start so a reader
 * can begin mid-line, and append_utf8() turns whole characters into UTF-8 for display. Input that
 * does not decode becomes U+FFFD spanning one byte or one UTF-16 unit.
 */
#include "logs/char_decoder.h"

#include <string>

#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace vyn::logs {
namespace {

constexpr char32_t replacement = 0xFFFD;

// The one code point of UTF-8 text, or 0 when it holds none or several.
char32_t single_code_point(const std::string& text) {
  if (text.empty()) return 0;
  std::size_t pos = 0;
  const char32_t code = platform::utf8::next_code_point(text, pos);
  // A decode counts only when it yields exactly one code point: if pos stops short of the end, the
  // text held more and 0 is returned.
  return pos == text.size() ? code : 0;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

CharDecoder::CharDecoder(Encoding encoding) : encoding_(encoding) {
  switch (encoding) {
    case Encoding::utf8:
      mode_ = Mode::utf8;
      return;
    case Encoding::utf16le:
      mode_ = Mode::utf16le;
      return;
    case Encoding::utf16be:
      mode_ = Mode::utf16be;
      return;
    case Encoding::code_page:
      break;
  }
  if (platform::system_code_page() == 65001) return;
  mode_ = Mode::table;
  // Bytes below 0x80 need no entry because next() returns them as themselves; a byte the system
  // decodes to U+FFFD gets 0, which next_table() takes as a cue to try two bytes.
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const char32_t code = single_code_point(platform::decode_system_text_lossy(one));
    table_[byte] = code == replacement ? 0 : code;
  }
}

Char CharDecoder::next_utf8(std::string_view bytes, std::size_t pos) {
  const std::size_t length = platform::utf8::sequence_length(bytes, pos);
  // A bad sequence is one U+FFFD over one byte, so decoding resumes at the next byte and can pick
  // up at a later lead.
  if (length == 0) return {replacement, 1};
  return {platform::utf8::next_code_point(bytes, pos), length};
}

Char CharDecoder::next_table(std::string_view bytes, std::size_t pos) const {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (table_[lead] != 0) return {table_[lead], 1};
  // The lead byte is tried with the byte after it; with no next byte, or a pair that is not one
  // valid character, the lead alone becomes U+FFFD.
  if (pos + 1 < bytes.size()) {
    const char32_t pair =
        single_code_point(platform::decode_system_text_lossy(bytes.substr(pos, 2)));
    if (pair != 0 && pair != replacement) return {pair, 2};
  }
  return {replacement, 1};
}

char32_t CharDecoder::unit(std::string_view bytes, std::size_t pos) const {
  const auto first = static_cast<unsigned char>(bytes[pos]);
  const auto second = static_cast<unsigned char>(bytes[pos + 1]);
  return mode_ == Mode::utf16le ? char32_t{first} | (char32_t{second} << 8)
                                : (char32_t{first} << 8) | char32_t{second};
}

Char CharDecoder::next_utf16(std::string_view bytes, std::size_t pos) const {
  // An odd trailing byte yields U+FFFD over what remains.
  if (pos + 2 > bytes.size()) return {replacement, bytes.size() - pos};
  const char32_t first = unit(bytes, pos);
  if (is_low_surrogate(first)) return {replacement, 2};
  if (!is_high_surrogate(first)) return {first, 2};
  if (pos + 4 > bytes.size()) return {replacement, 2};
  const char32_t second = unit(bytes, pos + 2);
  if (!is_low_surrogate(second)) return {replacement, 2};
  // Example: units 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 over four
  // bytes.
  return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 4};
}

std::size_t CharDecoder::char_start(std::string_view bytes, std::size_t pos) const {
  switch (mode_) {
    case Mode::table:
      // Double-byte code pages cannot be read backwards; their lines are taken byte by byte.
      return pos;
    case Mode::utf16le:
    case Mode::utf16be:
      // Rounds down to a unit boundary, then moves back one more unit when that unit is a low
      // surrogate preceded by a high one.
      pos -= pos % 2;
      if (pos >= 2 && pos + 2 <= bytes.size() && is_low_surrogate(unit(bytes, pos)) &&
          is_high_surrogate(unit(bytes, pos - 2))) {
        pos -= 2;
      }
      return pos;
    case Mode::utf8:
      break;
  }
  // Steps back over at most three continuation bytes: for E2 82 AC with pos 2, pos moves to 1,
  // then to 0, the lead.
  for (std::size_t back = 0;
       back < 3 && pos > 0 && pos < bytes.size() && is_continuation(bytes[pos]); ++back) {
    --pos;
  }
  return pos;
}

void CharDecoder::append_utf8(std::string_view bytes, std::string& out) const {
  switch (mode_) {
    case Mode::utf8:
      out += platform::utf8::repair(bytes);
      return;
    case Mode::table:
      out += platform::decode_system_text_lossy(bytes);
      return;
    case Mode::utf16le:
    case Mode::utf16be:
      break;
  }
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Char c = next_utf16(bytes, pos);
    platform::utf8::append(out, c.code);
    pos += c.length;
  }
}

}  // namespace vyn::logs
