/*
 * Answers the version string that the build defines as VYN_VERSION.
 */
#include "diagnostics/version.h"

namespace vyn::diagnostics {

const char* program_version() { return VYN_VERSION; }

}  // namespace vyn::diagnostics
