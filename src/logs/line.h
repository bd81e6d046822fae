#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyn::logs {

// One line of a log as read for showing: its bytes without the line break.
struct Line {
  std::uint64_t start = 0;  // file offset of its first byte
  std::uint64_t next = 0;   // where the next line starts; for the last line, its end
  bool last = true;
  bool plain = true;  // printable ASCII only: a fixed-pitch font draws it as wide as it is long
  std::string bytes;

  std::string_view view() const { return bytes; }
  std::size_t size() const { return bytes.size(); }
};

}  // namespace vyn::logs
