#pragma once

#include <string_view>

#include "tools/command.h"

namespace vyn::tools {

// Whether the value of `key` is a secret, which the edits' reports, diffs and refusals never
// show: the one place where they ask.
inline bool is_secret_setting(std::string_view key) { return is_secret_key(key); }

}  // namespace vyn::tools
