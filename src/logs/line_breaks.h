#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logs/byte_scan.h"
#include "logs/encoding.h"

namespace vyn::logs {

// A line break: CR LF, LF or a lone CR (in UTF-16, those units). It belongs to the line it ends.
struct Break {
  std::uint64_t at;    // its first byte
  std::uint64_t next;  // where the next line starts
};

// Finds line breaks in a stretch of a log's bytes.
//
// A stretch is `data`, the bytes from file offset `base`; it must hold one code unit before the
// first place looked at and one after the last (where the file has them), so that a CR LF split
// across two stretches is read alike from either side: the LF of a CR LF is never a break of
// its own, and a CR is a whole break only when no LF follows it.
class BreakFinder {
 public:
  explicit BreakFinder(Encoding encoding);

  std::size_t unit() const { return unit_; }
  // The bytes a scan must stop at to see every break (and, with `special`, also every byte that
  // keeps a line from being plain ASCII).
  ByteSet stops(bool special) const {
    ByteSet set = stops_;
    set.special = special && unit_ == 1;
    return set;
  }
  // The break whose first unit holds the byte at `pos` of `data`, if any: length 0 when there
  // is none (or the byte is the second of a CR LF, or `pos` is not where a unit starts).
  std::size_t break_at(std::string_view data, std::uint64_t base, std::size_t pos) const;
  // Calls on_break(Break) for every break that starts in [from, to) (file offsets), in order,
  // until it returns false.
  template <typename OnBreak>
  bool each(std::string_view data, std::uint64_t base, std::uint64_t from, std::uint64_t to,
            OnBreak&& on_break) const {
    const ByteSet set = stops(false);
    const char* first = data.data() + (from - base);
    return scan16(first, data.data() + (to - base), set, nullptr, 0, [&](const char* hit) {
      const auto pos = static_cast<std::size_t>(hit - data.data());
      const std::size_t unit_pos = unit_ == 2 && big_endian_ ? pos - 1 : pos;
      if (unit_ == 2 && big_endian_ && pos == 0) return true;
      const std::size_t length = break_at(data, base, unit_pos);
      if (length == 0) return true;
      const std::uint64_t at = base + unit_pos;
      return on_break(Break{at, at + length});
    });
  }

 private:
  std::size_t unit_;
  bool big_endian_;
  ByteSet stops_;
};

}  // namespace vyn::logs
