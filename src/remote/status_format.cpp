#include "remote/status_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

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
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// For each unit, the floor of what is left over its size; a part for every count above 0.
std::string format_units(const Figure& figure, const std::array<Unit, 4>& units,
                         std::string_view separator) {
  std::string text;
  const auto append = [&](const std::string& count, std::string_view word) {
    if (!text.empty()) text += ' ';
    text.append(count).append(separator).append(word);
  };
  if (const auto* whole = std::get_if<std::int64_t>(&figure)) {
    std::int64_t left = *whole;
    for (const Unit& unit : units) {
      const std::int64_t count = left > 0 ? left / unit.size : 0;
      if (count > 0) {
        append(std::to_string(count), unit.word);
        left -= count * unit.size;
      }
    }
    return text;
  }
  double left = std::get<double>(figure);
  if (!std::isfinite(left)) return text;
  for (const Unit& unit : units) {
    const double count = std::floor(left / static_cast<double>(unit.size));
    if (count > 0) {
      append(whole_number(count), unit.word);
      left -= count * static_cast<double>(unit.size);
    }
  }
  return text;
}

}  // namespace

std::string format_seconds(const Figure& seconds) { return format_units(seconds, time_units, " "); }

std::string format_bytes(const Figure& bytes) { return format_units(bytes, byte_units, ""); }

std::string format_count(const Figure& count) {
  if (const auto* whole = std::get_if<std::int64_t>(&count)) return std::to_string(*whole);
  const double value = std::get<double>(count);
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace vyn::remote
