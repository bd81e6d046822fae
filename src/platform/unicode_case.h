#pragma once

#include <string>
#include <string_view>
#include <vector>

// Letter case as the agent's Python sees it: the settings' keys go through Python's str.lower().
namespace vyn::platform::unicode {

// The Unicode version whose case mappings the tables hold.
std::string_view version();

// `text` (UTF-8) lower-cased exactly as Python's str.lower() does: every letter of Unicode,
// U+0130 to "i" + U+0307, and a capital sigma at the end of a word to the final sigma. Text that is
// not well-formed UTF-8 is lower-cased in ASCII only.
std::string lower(std::string_view text);

// The code point's lower case where it is one code point (else the code point itself).
char32_t lower_one(char32_t c);

// Every code point whose lower_one() equals that of `c`, `c` first: the letters a search that
// ignores case takes for `c` ("Ü" and "ü"; "K", "k" and the Kelvin sign).
std::vector<char32_t> same_lower_case(char32_t c);

}  // namespace vyn::platform::unicode
