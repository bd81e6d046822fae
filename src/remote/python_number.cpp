#include "remote/python_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "remote/errors.h"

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
  if (e > 1) digits.append(scientific.substr(2, e - 2));
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  // Python's decimal point position: the value is 0.DIGITS times ten to it.
  const int point = exponent + 1;
  const auto count = static_cast<int>(digits.size());
  if (point <= -4 || point > 16) {
    text += digits.front();
    if (count > 1) text.append(".").append(digits, 1);
    const int magnitude = std::abs(exponent);
    text += exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (point <= 0) {
    text.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    text.append(digits).append(static_cast<std::size_t>(point - count), '0').append(".0");
  } else {
    text.append(digits, 0, static_cast<std::size_t>(point))
        .append(".")
        .append(digits, static_cast<std::size_t>(point));
  }
  return text;
}

BigInteger::BigInteger(std::int64_t value) : negative_(value < 0) {
  // The magnitude of INT64_MIN does not fit an int64, so take it unsigned.
  std::uint64_t magnitude = negative_ ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  while (magnitude != 0) {
    magnitude_.push_back(static_cast<std::uint32_t>(magnitude));
    magnitude >>= 32;
  }
}

BigInteger BigInteger::from_twos_complement(std::string_view bytes) {
  BigInteger number;
  if (bytes.empty()) return number;
  number.negative_ = (static_cast<std::uint8_t>(bytes.back()) & 0x80) != 0;
  number.magnitude_.assign((bytes.size() + 3) / 4, 0);
  // A negative value's magnitude is its bytes inverted, plus one.
  std::uint32_t carry = number.negative_ ? 1 : 0;
  for (std::size_t limb = 0; limb < number.magnitude_.size(); ++limb) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t at = limb * 4 + i;
      std::uint8_t byte = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at])
                                            : (number.negative_ ? 0xff : 0x00);
      if (number.negative_) byte = static_cast<std::uint8_t>(~byte);
      word |= std::uint64_t{byte} << (8 * i);
    }
    word += carry;
    carry = static_cast<std::uint32_t>(word >> 32);
    number.magnitude_[limb] = static_cast<std::uint32_t>(word);
  }
  if (carry != 0) number.magnitude_.push_back(carry);
  number.trim();
  return number;
}

void BigInteger::trim() {
  while (!magnitude_.empty() && magnitude_.back() == 0) magnitude_.pop_back();
  if (magnitude_.empty()) negative_ = false;
}

std::uint32_t BigInteger::divide(std::uint32_t divisor) {
  std::uint64_t remainder = 0;
  for (auto limb = magnitude_.rbegin(); limb != magnitude_.rend(); ++limb) {
    const std::uint64_t current = remainder << 32 | *limb;
    *limb = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  trim();
  return static_cast<std::uint32_t>(remainder);
}

double BigInteger::to_double() const {
  double value = 0;
  for (auto limb = magnitude_.rbegin(); limb != magnitude_.rend(); ++limb) {
    value = value * 4294967296.0 + *limb;
  }
  return negative_ ? -value : value;
}

std::string BigInteger::to_string() const {
  if (is_zero()) return "0";
  // 32 bits hold at least 9.6 digits: refuse what is surely too long before the quadratic work.
  if (magnitude_.size() > max_digits / 9 + 1) {
    throw ProtocolError("an int of more than " + std::to_string(max_digits) + " digits");
  }
  BigInteger rest = *this;
  std::string reversed;
  while (!rest.is_zero()) {
    std::uint32_t chunk = rest.divide(1000000000);
    for (int i = 0; i < 9 && (chunk != 0 || !rest.is_zero()); ++i) {
      reversed += static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  if (reversed.size() > max_digits) {
    throw ProtocolError("an int of more than " + std::to_string(max_digits) + " digits");
  }
  if (negative_) reversed += '-';
  std::reverse(reversed.begin(), reversed.end());
  return reversed;
}

}  // namespace vyn::remote
