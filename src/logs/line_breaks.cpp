/*
 * Decides whether a line break starts at a byte of a buffer and how many bytes it spans, in
 * one-byte or UTF-16 units; an LF right after a CR belongs to the CR's break.
 */
#include "logs/line_breaks.h"

namespace vyn::logs {

BreakFinder::BreakFinder(Encoding encoding)
    : unit_(unit_size(encoding)), big_endian_(encoding == Encoding::utf16be) {
  stops_.values = {'\n', '\r'};
  stops_.count = 2;
}

std::size_t BreakFinder::break_at(std::string_view data, std::uint64_t base,
                                  std::size_t pos) const {
  if (pos + unit_ > data.size()) return 0;
  const auto code = [&](std::size_t at) -> char {
    if (unit_ == 1) return data[at];
    const char high = big_endian_ ? data[at] : data[at + 1];
    // A UTF-16 unit whose high byte is not zero reads as 1, which is neither CR nor LF.
    return high == 0 ? (big_endian_ ? data[at + 1] : data[at]) : char{1};
  };
  if (unit_ == 2 && (base + pos) % 2 != 0) return 0;
  const char c = code(pos);
  if (c == '\n') {
    const bool after_cr = pos >= unit_ && code(pos - unit_) == '\r';
    return after_cr ? 0 : unit_;
  }
  if (c != '\r') return 0;
  const bool lf_next = pos + 2 * unit_ <= data.size() && code(pos + unit_) == '\n';
  return lf_next ? 2 * unit_ : unit_;
}

}  // namespace vyn::logs
