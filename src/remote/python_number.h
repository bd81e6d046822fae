#pragma once

#include <string>

namespace vyn::remote {

// A float as Python's str() and repr() write it: the shortest text that reads back as the same
// double, in positional form ("100000.0", "0.0001") unless the exponent is below -4 or above 15
// ("1e+16", "1.5e-05"); "inf", "-inf" and "nan".
std::string float_repr(double value);

}  // namespace vyn::remote
