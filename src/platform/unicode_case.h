#pragma once

#include <string>
#include <string_view>

// Letter case as the agent's Python sees it: the settings' keys go through Python's str.lower().
namespace vyn::platform::unicode {

// The Unicode version whose case mappings the tables hold.
std::string_view version();

// `text` (UTF-8) lower-cased exactly as Python's str.lower() does: every letter of Unicode,
// U+0130 to "i" + U+0307, and a capital sigma at the end of a word to the final sigma. Text that is
// not well-formed UTF-8 is lower-cased in ASCII only.
std::string lower(std::string_view text);

}  // namespace vyn::platform::unicode
