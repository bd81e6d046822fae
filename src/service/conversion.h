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

}  // namespace vyn::service
