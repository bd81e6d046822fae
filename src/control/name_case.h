#pragma once

#include <string_view>

namespace vyn::control {

// True when the two names are equal once both are lower-cased as the agent's Python lower-cases
// text (all of Unicode); text that is not UTF-8 is lower-cased in ASCII only.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace vyn::control
