/*
 * Turns settings text into booleans and 64-bit whole numbers, giving nothing instead of throwing;
 * is_out_of_range_whole_number tells a too-large number from text that is no number at all.
 */
#include "service/conversion.h"

#include <charconv>
#include <utility>

#include "service/text.h"

namespace vyn::service {

std::optional<bool> parse_boolean(std::string_view value) {
  const std::string lower = text::to_lower(value);
  if (lower == "1" || lower == "yes" || lower == "true" || lower == "on") return true;
  if (lower == "0" || lower == "no" || lower == "false" || lower == "off") return false;
  return std::nullopt;
}

namespace {

// The digits of a whole number's text, and whether a minus sign came before them; nothing
// when the text is not of that form.
std::optional<std::pair<std::string_view, bool>> whole_number_digits(std::string_view value) {
  std::string_view digits = text::strip(value);
  bool negative = false;
  // A lone sign such as "+" leaves no digits and gives nothing.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::pair{digits, negative};
}

}  // namespace

bool is_out_of_range_whole_number(std::string_view value) {
  return whole_number_digits(value) && !parse_whole_number(value);
}

std::optional<std::int64_t> parse_whole_number(std::string_view value) {
  const auto form = whole_number_digits(value);
  if (!form) return std::nullopt;
  const auto [digits, negative] = *form;
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // from_chars fails for magnitudes past 64 bits unsigned; that nothing is what makes
  // is_out_of_range_whole_number true.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
  if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
  // INT64_MIN's magnitude, 9223372036854775808, is one past INT64_MAX, so it is returned directly
  // rather than negated from a value that does not fit.
  if (negative) return magnitude == max + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace vyn::service
