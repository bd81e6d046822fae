#include "service/conversion.h"

#include <charconv>

#include "service/text.h"

namespace vyn::service {

std::optional<bool> parse_boolean(std::string_view value) {
  const std::string lower = text::to_lower(value);
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") return true;
  if (lower == "0" || lower == "no" || lower == "false" || lower == "off") return false;
  return std::nullopt;
}

std::optional<std::int64_t> parse_whole_number(std::string_view value) {
  std::string_view digits = text::strip(value);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace vyn::service
