#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyn::logs {

// A line longer than piece_bytes is shown in pieces, each a line of the display: a piece ends at
// every multiple of piece_bytes (a file offset) that lies at least piece_bytes after the start of
// the line it is in, and not inside a line break. Whoever looks (from the end, the start, a jump)
// finds the same pieces without reading further than two pieces away, and no piece is longer
// than 2 * piece_bytes: a line of any length (a few GB of NUL bytes a crash left, a JSON document
// on one line) opens at once and takes bounded memory.
inline constexpr std::uint64_t piece_bytes = std::uint64_t{256} << 10;

// Whether the file offset `c` ends a piece of the line that starts at `line_start`.
inline bool piece_cut(std::uint64_t line_start, std::uint64_t c) {
  return c % piece_bytes == 0 && line_start + piece_bytes <= c;
}

// One line of the display as read for showing: a line of the log without its break, or a piece
// of a longer one.

struct Line {
  std::uint64_t start = 0;  // file offset of its first byte
  std::uint64_t next = 0;   // where the next line starts; for the last line, its end
  bool last = true;
  std::uint64_t end = 0;   // where the line's bytes end: its break, or the end of the log
  bool continued = false;  // a piece after the first of its line
  bool continues = false;  // ends where a piece ends, not at a break or the end of the log
  bool plain = true;  // printable ASCII only: a fixed-pitch font draws it as wide as it is long
  std::string bytes;

  std::string_view view() const { return bytes; }
  std::size_t size() const { return bytes.size(); }
};

}  // namespace vyn::logs
