#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyn::logs {

// One line of a log as read for showing: its bytes without the line break, or of a line longer
// than held_line_bytes (16 MiB) only its first held_line_bytes (`cut`), so that a line of any
// length (a few GB of NUL bytes a crash left) takes bounded memory.
inline constexpr std::size_t held_line_bytes = std::size_t{16} << 20;

struct Line {
  std::uint64_t start = 0;  // file offset of its first byte
  std::uint64_t next = 0;   // where the next line starts; for the last line, its end
  bool last = true;
  std::uint64_t end = 0;  // where the line's bytes end: its break, or the end of the log
  bool cut = false;       // only the first held_line_bytes are held
  bool plain = true;      // printable ASCII only: a fixed-pitch font draws it as wide as it is long
  std::string bytes;

  std::string_view view() const { return bytes; }
  std::size_t size() const { return bytes.size(); }
};

}  // namespace vyn::logs
