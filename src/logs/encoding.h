#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyn::logs {

// How a log's bytes are read.
enum class Encoding {
  code_page,  // the system's default code page (the ANSI code page on Windows)
  utf8,
  utf16le,
  utf16be,
};

struct DetectedEncoding {
  Encoding encoding = Encoding::code_page;
  std::size_t bom = 0;   // bytes of the byte-order mark, which no line shows
  bool guessed = false;  // UTF-8 without a byte-order mark, taken from the text itself
};

// A byte-order mark decides; without one, a first block that is valid UTF-8 and holds a
// non-ASCII character is read as UTF-8 (the agent writes UTF-8), anything else in the code page.
// `head` is the file's first bytes (a block may end inside a character).
DetectedEncoding detect_encoding(std::string_view head);

// The words that tell the user how the log is read: "UTF-8", "UTF-16 LE", "code page 1252".
std::string encoding_name(const DetectedEncoding& detected);

// Bytes per code unit: 2 for UTF-16, else 1.
inline std::size_t unit_size(Encoding encoding) {
  return encoding == Encoding::utf16le || encoding == Encoding::utf16be ? 2 : 1;
}

// UTF-8 text in `encoding`; false when a character cannot be written in it (the code page).
bool encode(std::string_view utf8, Encoding encoding, std::string& out);

}  // namespace vyn::logs
