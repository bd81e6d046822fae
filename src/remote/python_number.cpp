/*
 * Turns a double into the text Python's repr gives it. std::to_chars in scientific form yields the
 * shortest digits that read back as the same value. The code splits them into sign, a plain digit
 * string and an exponent. It then lays them out either positionally or in exponent form, as Python
 * chooses.
 */
#include "remote/python_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vyn::remote {

std::string float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The shortest round-trip digits, d.ddde±x, rearranged by Python's rules.
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string text;
  if (scientific.front() == '-') {
    text = "-";
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits(1, scientific.front());
  // to_chars writes "d.ddde+x", so the digits after the point run from index 2 up to 'e'; with a
  // single digit there is no point and e is 1. Example: 1234.5 gives "1.2345e+03", digits "12345",
  // exponent 3.
  if (e > 1) digits.append(scientific.substr(2, e - 2));
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // Python's decimal point position: the value is 0.DIGITS times ten to it.
  const int point = exponent + 1;
  const auto count = static_cast<int>(digits.size());
  // Traces: 1234.5 has point 4 and count 5, so it takes the last branch, "1234" + "." + "5".
  // 0.0001 has exponent -4 and point -3, giving "0.0001". 1.5e-5 has point -4, giving "1.5e-05".
  // 1e16 has point 17, giving "1e+16".
  if (point <= -4 || point > 16) {
    text += digits.front();
    if (count > 1) text.append(".").append(digits, 1);
    const int magnitude = std::abs(exponent);
    text += exponent < 0 ? "e-" : "e+";
    // A one-digit exponent is padded to two digits: 5 becomes "05".
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (point <= 0) {
    text.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    // 100000.0 has digits "1" and point 6, giving "1" + "00000" + ".0".
    text.append(digits).append(static_cast<std::size_t>(point - count), '0').append(".0");
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point))
        .append(".")
        .append(digits, static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace vyn::remote
