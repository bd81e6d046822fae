/*
 * Turns the status figures into panel text. Seconds and bytes are split into descending units,
 * with one part for each count above zero. Counts are written as Python's str() would write them.
 * Zero tests follow Python truthiness. Each figure is a variant of int64, double or bool: ints and
 * bools use integer division, while doubles use floor_divide and whole_number, so large or
 * fractional values split the way Python's float // would split them.
 */
#include "remote/status_format.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "remote/python_number.h"

namespace vyn::remote {
namespace {

struct Unit {
  std::string_view word;
  std::int64_t size;
};

constexpr std::array<Unit, 4> time_units{{{"day", 86400}, {"hr", 3600}, {"min", 60}, {"sec", 1}}};
constexpr std::array<Unit, 4> byte_units{
    {{"GB", 1073741824}, {"MB", 1048576}, {"KB", 1024}, {"B", 1}}};

std::string whole_number(double value) {
  char buffer[400];
  // "%.0f" prints the double with no exponent and no fraction; 400 bytes hold even the largest
  // finite double, which has 309 digits.
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// Python's float floor division: exact where dividing first and rounding down is not.
double floor_divide(double x, double y) {
  const double mod = std::fmod(x, y);
  double quotient = (x - mod) / y;
  // fmod takes the sign of x, so when that sign differs from y's, the truncated quotient is one
  // above the floor. Example: x = -1, y = 60 gives mod -1, quotient 0, then -1.
  if (mod != 0 && ((y < 0) != (mod < 0))) quotient -= 1.0;
  if (quotient == 0) return std::copysign(0.0, x / y);
  double floored = std::floor(quotient);
  // The division can land just below a whole number; a fraction above one half is taken as that
  // number.
  if (quotient - floored > 0.5) floored += 1.0;
  return floored;
}

class UnitText {
 public:
  explicit UnitText(std::string_view separator) : separator_(separator) {}
  void append(const std::string& count, std::string_view word) {
    if (!text_.empty()) text_ += ' ';
    text_.append(count).append(separator_).append(word);
  }
  std::string take() { return std::move(text_); }

 private:
  std::string_view separator_;
  std::string text_;
};

// For each unit, the floor of what is left over its size; a part for every count above 0.
void append_units(std::int64_t left, const Unit* unit, const Unit* end, UnitText& text) {
  for (; unit != end; ++unit) {
    // Only positive totals give parts, so negative seconds or bytes give empty text. Example:
    // 90061 gives 1 day, then 3661 gives 1 hr, then 61 gives 1 min, then 1 sec.
    const std::int64_t count = left > 0 ? left / unit->size : 0;
    if (count > 0) {
      text.append(std::to_string(count), unit->word);
      left -= count * unit->size;
    }
  }
}

std::string format_units(const Figure& figure, const std::array<Unit, 4>& units,
                         std::string_view separator) {
  UnitText text(separator);
  if (const auto* whole = std::get_if<std::int64_t>(&figure)) {
    append_units(*whole, units.begin(), units.end(), text);
  } else if (const auto* flag = std::get_if<bool>(&figure)) {
    // A bool counts as 1 or 0, as in Python: True seconds become "1 sec".
    append_units(*flag ? 1 : 0, units.begin(), units.end(), text);
  } else {
    double left = std::get<double>(figure);
    // NaN and infinities give empty text; format_seconds then leaves it empty, because
    // is_non_negative rejects them.
    if (!std::isfinite(left)) return {};
    for (const Unit& unit : units) {
      const auto size = static_cast<double>(unit.size);
      const double count = floor_divide(left, size);
      // A negative or zero count adds no part, so a fraction of a second adds nothing.
      if (count > 0) {
        text.append(whole_number(count), unit.word);
        left -= count * size;
      }
    }
  }
  return text.take();
}

bool is_non_negative(const Figure& figure) {
  // A bool stands for 0 or 1, neither of which is negative.
  if (std::holds_alternative<bool>(figure)) return true;
  if (const auto* whole = std::get_if<std::int64_t>(&figure)) return *whole >= 0;
  const double value = std::get<double>(figure);
  return std::isfinite(value) && value >= 0;
}

}  // namespace

std::string format_seconds(const Figure& seconds) {
  std::string text = format_units(seconds, time_units, " ");
  // Zero (or a fraction) of a second is a figure too: "0 sec", not an empty value.
  if (text.empty() && is_non_negative(seconds)) text = "0 sec";
  return text;
}

std::string format_bytes(const Figure& bytes) { return format_units(bytes, byte_units, ""); }

std::string format_count(const Figure& count) {
  if (const auto* whole = std::get_if<std::int64_t>(&count)) return std::to_string(*whole);
  if (const auto* flag = std::get_if<bool>(&count)) return *flag ? "True" : "False";
  return float_repr(std::get<double>(count));
}

bool is_zero(const Figure& figure) {
  if (const auto* flag = std::get_if<bool>(&figure)) return !*flag;
  if (const auto* whole = std::get_if<std::int64_t>(&figure)) return *whole == 0;
  return std::get<double>(figure) == 0;
}

}  // namespace vyn::remote
