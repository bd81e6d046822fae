#pragma once

namespace vyn::diagnostics {

// The version of this program, as the build names it.
const char* program_version();

}  // namespace vyn::diagnostics
