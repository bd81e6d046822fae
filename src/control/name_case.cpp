/*
 * Compares two names by lower-casing each through the platform's Unicode lower-casing and testing
 * the results for equality.
 */
#include "control/name_case.h"

#include "platform/unicode_case.h"

namespace vyn::control {

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return platform::unicode::lower(a) == platform::unicode::lower(b);
}

}  // namespace vyn::control
