#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::remote {

// A float as Python's str() and repr() write it: the shortest text that reads back as the same
// double, in positional form ("100000.0", "0.0001") unless the exponent is below -4 or above 15
// ("1e+16", "1.5e-05"); "inf", "-inf" and "nan".
std::string float_repr(double value);

// An int of any size, as the pickle's LONG1/LONG4 carry it, exactly.
class BigInteger {
 public:
  // Python refuses to write an int of more decimal digits than this (sys.int_info's default).
  static constexpr std::size_t max_digits = 4300;

  BigInteger() = default;
  explicit BigInteger(std::int64_t value);
  // Little-endian two's complement of any length (empty is zero).
  static BigInteger from_twos_complement(std::string_view bytes);

  bool is_negative() const { return negative_; }
  bool is_zero() const { return magnitude_.empty(); }
  // Replaces the value by the floor of its quotient by `divisor` (> 0) and answers the
  // remainder; for non-negative values only.
  std::uint32_t divide(std::uint32_t divisor);
  // The nearest double (infinity beyond its range).
  double to_double() const;
  // Decimal digits with a leading "-" when negative; a ProtocolError beyond max_digits.
  std::string to_string() const;

  friend bool operator==(const BigInteger&, const BigInteger&) = default;

 private:
  void trim();

  bool negative_ = false;
  std::vector<std::uint32_t> magnitude_;  // little-endian 32-bit limbs, no leading zeros
};

}  // namespace vyn::remote
