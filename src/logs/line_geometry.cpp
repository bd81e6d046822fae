/*
 * Turns byte offsets in a line into x positions and back. Advances measures each character once
 * through the given function, ASCII up front, and puts tabs on stops eight spaces apart.
 * LineGeometry decodes characters with a CharDecoder and sums their advances. A plain line whose
 * printable ASCII all share one advance is a multiplication. Any other line is walked from the
 * nearest checkpoint, and a long line's checkpoints, one per chunk of bytes, are cached by start
 * and length.
 */
#include "logs/line_geometry.h"

#include <algorithm>
#include <cmath>

namespace vyn::logs {
namespace {

constexpr int tab_width = 8;
// Kept checkpoints of this many long lines at most; more are measured again when needed.
constexpr std::size_t kept_lines = 256;

}  // namespace

Advances::Advances(Measure measure) : measure_(std::move(measure)) {
  for (char32_t code = 0; code < 0x80; ++code) ascii_[code] = measure_(code);
  uniform_ = ascii_[' '];
  // Uniform only when every printable ASCII character matches the space's advance; one different
  // character sets it to 0.
  for (char32_t code = 0x21; code < 0x7F; ++code) {
    if (ascii_[code] != uniform_) uniform_ = 0;
  }
  tab_stop_ = tab_width * ascii_[' '];
}

double Advances::other(char32_t code) const {
  const auto found = others_.find(code);
  if (found != others_.end()) return found->second;
  return others_.emplace(code, measure_(code)).first->second;
}

double Advances::after(char32_t code, double x) const {
  if (code != '\t') return x + of(code);
  // With a space of zero width the tab stop is zero too, and a tab adds nothing.
  if (tab_stop_ <= 0) return x;
  // The next stop strictly to the right; a hair's tolerance keeps sums of fractions on a stop.
  return (std::floor(x / tab_stop_ + 1e-9) + 1) * tab_stop_;
}

double Advances::plain_width(std::string_view bytes) const {
  if (uniform_ > 0) return static_cast<double>(bytes.size()) * uniform_;
  double width = 0;
  for (const char c : bytes) width += ascii_[static_cast<unsigned char>(c) & 0x7F];
  return width;
}

const std::vector<LineGeometry::Point>& LineGeometry::checkpoints(const Line& line) const {
  const Key key{line.start, line.size()};
  const auto found = checkpoints_.find(key);
  if (found != checkpoints_.end()) return found->second;
  if (checkpoints_.size() >= kept_lines) checkpoints_.clear();
  const std::string_view bytes = line.view();
  std::vector<Point> points{{0, 0.0}};
  double x = 0;
  // A checkpoint falls at the first character start at or past each mark, and the next mark is a
  // chunk past that, so every kept offset is a character start.
  std::size_t next_mark = chunk;
  const double uniform = advances_.uniform();
  const bool one_byte = unit_size(decoder_.encoding()) == 1;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (one_byte && uniform > 0 && byte >= 0x20 && byte < 0x7F) {
      // The same sum as a walk through Advances gives, without its calls.
      x += uniform;
      ++pos;
    } else {
      const Char c = decoder_.next(bytes, pos);
      x = advances_.after(c.code, x);
      pos += c.length;
    }
    if (pos >= next_mark) {
      points.push_back({pos, x});
      next_mark = pos + chunk;
    }
  }
  if (points.back().offset != bytes.size()) points.push_back({bytes.size(), x});
  return checkpoints_.emplace(key, std::move(points)).first->second;
}

template <typename Before>
LineGeometry::Point LineGeometry::checkpoint(const Line& line, Before before) const {
  // A line of at most one chunk is walked from its start, with nothing cached.
  if (line.size() <= chunk) return {0, 0.0};
  const std::vector<Point>& points = checkpoints(line);
  const auto after = std::partition_point(points.begin(), points.end(), before);
  // partition_point finds the first point that `before` rejects; the one before it is the last
  // accepted.
  return after == points.begin() ? points.front() : *(after - 1);
}

double LineGeometry::width(const Line& line) const {
  if (multiplies(line)) return static_cast<double>(line.size()) * advances_.uniform();
  return x_of(line, line.size());
}

double LineGeometry::x_of(const Line& line, std::size_t offset) const {
  const std::string_view bytes = line.view();
  offset = std::min(offset, bytes.size());
  if (multiplies(line)) return static_cast<double>(offset) * advances_.uniform();
  Point point = checkpoint(line, [offset](const Point& p) { return p.offset <= offset; });
  while (point.offset < offset) {
    const Char c = decoder_.next(bytes, point.offset);
    point.x = advances_.after(c.code, point.x);
    point.offset += c.length;
  }
  return point.x;
}

std::size_t LineGeometry::offset_at(const Line& line, double x, bool nearest) const {
  const std::string_view bytes = line.view();
  if (x <= 0) return 0;
  if (multiplies(line)) {
    const double column = x / advances_.uniform();
    // E.g. an advance of 7 and an x of 17.5: column 2.5 rounds to 3 when nearest, else floors to
    // 2.
    const double whole = nearest ? std::round(column) : std::floor(column);
    return static_cast<std::size_t>(std::min(static_cast<double>(bytes.size()), whole));
  }
  Point point = checkpoint(line, [x](const Point& p) { return p.x <= x; });
  while (point.offset < bytes.size()) {
    const Char c = decoder_.next(bytes, point.offset);
    const double end = advances_.after(c.code, point.x);
    if (end > x) {
      // The boundary after the character wins only when x lies past its middle.
      const bool right_half = nearest && x - point.x > end - x;
      return right_half ? point.offset + c.length : point.offset;
    }
    point = {point.offset + c.length, end};
  }
  return bytes.size();
}

}  // namespace vyn::logs
