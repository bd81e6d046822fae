#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logs/char_decoder.h"
#include "logs/log_text.h"

namespace vyn::logs {

// The font's advance of every character, measured once each (ASCII up front, the rest when first
// met). A tab reaches the next multiple of eight spaces' width.
class Advances {
 public:
  using Measure = std::function<double(char32_t)>;
  explicit Advances(Measure measure);

  double of(char32_t code) const {
    return code < 0x80 ? ascii_[code] : other(code);
  }
  // Where a character that starts at `x` ends.
  double after(char32_t code, double x) const;
  // The one advance shared by every printable ASCII character, or 0 when they differ.
  double uniform() const { return uniform_; }

 private:
  double other(char32_t code) const;

  Measure measure_;
  std::array<double, 128> ascii_{};
  double uniform_ = 0;
  double tab_stop_ = 0;
  mutable std::unordered_map<char32_t, double> others_;
};

// Horizontal positions within the lines of a log: the x of any byte of a line and the byte at any
// x, in time bounded by a few thousand characters whatever a line's length. Plain lines in a
// fixed-pitch font are a multiplication; other lines are walked from a checkpoint, and a long
// line's checkpoints (one every few kilobytes) are kept once it has been measured.
class LineGeometry {
 public:
  LineGeometry(const LogText& text, const Advances& advances, const CharDecoder& decoder)
      : text_(text), advances_(advances), decoder_(decoder) {}

  double width(std::size_t line) const;
  // The x where the character at byte `offset` of the line starts (`offset` a character start).
  double x_of(std::size_t line, std::size_t offset) const;
  // The character boundary nearest to `x`, or (when `nearest` is false) the start of the
  // character under `x`.
  std::size_t offset_at(std::size_t line, double x, bool nearest) const;
  // The widest line's width.
  double widest() const;
  // Forgets the kept checkpoints (the text has changed).
  void clear() { checkpoints_.clear(); }

  static constexpr std::size_t chunk = 4096;

 private:
  struct Point {
    std::size_t offset;
    double x;
  };
  // The last checkpoint at or before the point that `before` accepts.
  template <typename Before>
  Point checkpoint(std::size_t line, Before before) const;
  const std::vector<Point>& checkpoints(std::size_t line) const;
  bool multiplies(std::size_t line) const {
    return advances_.uniform() > 0 && text_.is_plain(line);
  }

  const LogText& text_;
  const Advances& advances_;
  const CharDecoder& decoder_;
  mutable std::unordered_map<std::size_t, std::vector<Point>> checkpoints_;
};

}  // namespace vyn::logs
