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
  if (tab_stop_ <= 0) return x;
  // The next stop strictly to the right; a hair's tolerance keeps sums of fractions on a stop.
  return (std::floor(x / tab_stop_ + 1e-9) + 1) * tab_stop_;
}

const std::vector<LineGeometry::Point>& LineGeometry::checkpoints(std::size_t line) const {
  const auto found = checkpoints_.find(line);
  if (found != checkpoints_.end()) return found->second;
  if (checkpoints_.size() >= kept_lines) checkpoints_.clear();
  const std::string_view bytes = text_.line_bytes(line);
  std::vector<Point> points{{0, 0.0}};
  double x = 0;
  std::size_t next_mark = chunk;
  const double uniform = advances_.uniform();
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (uniform > 0 && byte >= 0x20 && byte < 0x7F) {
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
  return checkpoints_.emplace(line, std::move(points)).first->second;
}

template <typename Before>
LineGeometry::Point LineGeometry::checkpoint(std::size_t line, Before before) const {
  if (text_.line_bytes(line).size() <= chunk) return {0, 0.0};
  const std::vector<Point>& points = checkpoints(line);
  const auto after = std::partition_point(points.begin(), points.end(), before);
  return after == points.begin() ? points.front() : *(after - 1);
}

double LineGeometry::width(std::size_t line) const {
  const std::string_view bytes = text_.line_bytes(line);
  if (multiplies(line)) return static_cast<double>(bytes.size()) * advances_.uniform();
  return x_of(line, bytes.size());
}

double LineGeometry::x_of(std::size_t line, std::size_t offset) const {
  const std::string_view bytes = text_.line_bytes(line);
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

std::size_t LineGeometry::offset_at(std::size_t line, double x, bool nearest) const {
  const std::string_view bytes = text_.line_bytes(line);
  if (x <= 0) return 0;
  if (multiplies(line)) {
    const double column = x / advances_.uniform();
    const double whole = nearest ? std::round(column) : std::floor(column);
    return std::min(bytes.size(), static_cast<std::size_t>(whole));
  }
  Point point = checkpoint(line, [x](const Point& p) { return p.x <= x; });
  while (point.offset < bytes.size()) {
    const Char c = decoder_.next(bytes, point.offset);
    const double end = advances_.after(c.code, point.x);
    if (end > x) {
      const bool right_half = nearest && x - point.x > end - x;
      return right_half ? point.offset + c.length : point.offset;
    }
    point = {point.offset + c.length, end};
  }
  return bytes.size();
}

double LineGeometry::widest() const {
  const std::size_t lines = text_.line_count();
  double widest = 0;
  if (advances_.uniform() > 0) {
    widest = static_cast<double>(text_.longest_plain_line()) * advances_.uniform();
  }
  for (std::size_t line = 0; line < lines; ++line) {
    if (!multiplies(line)) widest = std::max(widest, width(line));
  }
  return widest;
}

}  // namespace vyn::logs
