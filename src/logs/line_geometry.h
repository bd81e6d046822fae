#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "logs/char_decoder.h"
#include "logs/line.h"

namespace vyn::logs {

// The font's advance of every character, measured once each (ASCII up front, the rest when first
// met). A tab reaches the next multiple of eight spaces' width. One thread only.
class Advances {
 public:
  using Measure = std::function<double(char32_t)>;
  explicit Advances(Measure measure);

  double of(char32_t code) const { return code < 0x80 ? ascii_[code] : other(code); }
  // Where a character that starts at `x` ends.
  double after(char32_t code, double x) const;
  // The one advance shared by every printable ASCII character, or 0 when they differ.
  double uniform() const { return uniform_; }
  // The width of printable ASCII bytes.
  double plain_width(std::string_view bytes) const;

 private:
  double other(char32_t code) const;

  Measure measure_;
  std::array<double, 128> ascii_{};
  double uniform_ = 0;
  double tab_stop_ = 0;
  mutable std::unordered_map<char32_t, double> others_;
};

// Horizontal positions within lines: the x of any byte of a line and the byte at any x, in time
// bounded by a few thousand characters whatever a line's length. Plain lines in a fixed-pitch
// font are a multiplication; other lines are walked from a checkpoint, and a long line's
// checkpoints (one every few kilobytes) are kept once it has been measured.
class LineGeometry {
 public:
  LineGeometry(const Advances& advances, const CharDecoder& decoder)
      : advances_(advances), decoder_(decoder) {}

  double width(const Line& line) const;
  // The x where the character at byte `offset` of the line starts (`offset` a character start).
  double x_of(const Line& line, std::size_t offset) const;
  // The character boundary nearest to `x`, or (when `nearest` is false) the start of the
  // character under `x`.
  std::size_t offset_at(const Line& line, double x, bool nearest) const;
  // Forgets the kept checkpoints (the lines have changed).
  void clear() { checkpoints_.clear(); }

  static constexpr std::size_t chunk = 4096;

 private:
  struct Point {
    std::size_t offset;
    double x;
  };
  // The last checkpoint at or before the point that `before` accepts.
  template <typename Before>
  Point checkpoint(const Line& line, Before before) const;
  const std::vector<Point>& checkpoints(const Line& line) const;
  bool multiplies(const Line& line) const { return advances_.uniform() > 0 && line.plain; }

  const Advances& advances_;
  const CharDecoder& decoder_;
  // Keyed by a line's start and length: a line that grew is measured again.
  struct Key {
    std::uint64_t start;
    std::size_t size;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::uint64_t>()(key.start ^ (key.size * 0x9E3779B97F4A7C15ULL));
    }
  };
  mutable std::unordered_map<Key, std::vector<Point>, KeyHash> checkpoints_;
};

}  // namespace vyn::logs
