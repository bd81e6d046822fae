#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "logs/encoding.h"

namespace vyn::logs {

// One character of log text: its code point and how many bytes it takes.
struct Char {
  char32_t code;
  std::size_t length;
};

// Decodes a log's bytes one character at a time, so that a viewer can start anywhere in a line
// and stop after what it draws. A byte (a UTF-16 unit) that does not decode is one U+FFFD.
class CharDecoder {
 public:
  explicit CharDecoder(Encoding encoding = Encoding::code_page);

  Encoding encoding() const { return encoding_; }
  Char next(std::string_view bytes, std::size_t pos) const {
    if (mode_ == Mode::utf16le || mode_ == Mode::utf16be) return next_utf16(bytes, pos);
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1};
    return mode_ == Mode::utf8 ? next_utf8(bytes, pos) : next_table(bytes, pos);
  }
  // The start of the character that holds the byte at `pos`.
  std::size_t char_start(std::string_view bytes, std::size_t pos) const;
  // `bytes` (whole characters) appended to `out` as UTF-8.
  void append_utf8(std::string_view bytes, std::string& out) const;
  std::string to_utf8(std::string_view bytes) const {
    std::string out;
    append_utf8(bytes, out);
    return out;
  }

 private:
  enum class Mode { utf8, table, utf16le, utf16be };
  static Char next_utf8(std::string_view bytes, std::size_t pos);
  Char next_table(std::string_view bytes, std::size_t pos) const;
  Char next_utf16(std::string_view bytes, std::size_t pos) const;
  char32_t unit(std::string_view bytes, std::size_t pos) const;

  Encoding encoding_;
  Mode mode_ = Mode::utf8;
  // For other code pages: each byte decoded alone; 0 where a byte alone does not decode (a lead
  // byte of a double-byte code page, or a byte without meaning).
  std::array<char32_t, 256> table_{};
};

}  // namespace vyn::logs
