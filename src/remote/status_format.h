#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vyn::remote {

// A figure of the status record: the agent may send an int, a float or a bool for any of them.
using Figure = std::variant<std::int64_t, double, bool>;

// "1 day 1 hr 1 min 1 sec": units with a count of 0 are left out, no plural, the fraction of a
// second dropped; zero and less than a second give "0 sec", negative values and NaN "".
std::string format_seconds(const Figure& seconds);
// "4GB 672MB 380KB 512B", by the same scheme with 1024-byte steps.
std::string format_bytes(const Figure& bytes);
// The figure as Python's str() writes it: 12, 12.0, 1e+16, True.
std::string format_count(const Figure& count);
// Whether the figure equals 0 (False does, as in Python).
bool is_zero(const Figure& figure);

}  // namespace vyn::remote
