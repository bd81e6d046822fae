#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vyn::logs {

// One character of log text: its code point and how many bytes it takes.
struct Char {
  char32_t code;
  std::size_t length;
};

// Decodes a log's bytes one character at a time in the system's default code page, so that a
// viewer can start anywhere in a line and stop after what it draws. A byte that does not decode
// is one U+FFFD.
class CharDecoder {
 public:
  CharDecoder();

  Char next(std::string_view bytes, std::size_t pos) const {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1};
    return utf8_ ? next_utf8(bytes, pos) : next_table(bytes, pos);
  }
  // The start of the character that holds the byte at `pos`.
  std::size_t char_start(std::string_view bytes, std::size_t pos) const;

 private:
  static Char next_utf8(std::string_view bytes, std::size_t pos);
  Char next_table(std::string_view bytes, std::size_t pos) const;

  bool utf8_ = true;
  // For other code pages: each byte decoded alone; 0 where a byte alone does not decode (a lead
  // byte of a double-byte code page, or a byte without meaning).
  std::array<char32_t, 256> table_{};
};

}  // namespace vyn::logs
