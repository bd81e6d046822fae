#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vyn::service {

// 1, yes, true, on / 0, no, false, off in any letter case; anything else is nothing.
std::optional<bool> parse_boolean(std::string_view text);

// An optional sign and decimal digits, blanks around allowed; anything else (empty text, a
// fraction, hexadecimal, out of range) is nothing.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// True for a text of the form of a whole number whose value does not fit in 64 bits.
bool is_out_of_range_whole_number(std::string_view text);

}  // namespace vyn::service
