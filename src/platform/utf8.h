#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::platform::utf8 {

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, if any.
std::optional<std::size_t> find_invalid(std::string_view text);

// Length of the well-formed sequence at `pos`, or 0 (the rules of RFC 3629: no overlongs,
// no surrogates, nothing past U+10FFFF).
std::size_t sequence_length(std::string_view text, std::size_t pos);

// Decodes the code point starting at `pos` of valid UTF-8 and advances `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends a code point (not a surrogate, at most U+10FFFF) in UTF-8.
void append(std::string& out, char32_t code_point);

// Replaces every ill-formed byte with U+FFFD.
std::string repair(std::string_view text);
// The text with every control character written out, so that it shows on one line and cannot
// start a line of its own: \n, \r and \t as such, other C0 controls, DEL and ill-formed
// bytes as \xNN, C1 controls and the line and paragraph separators as \uNNNN.
std::string escape_controls(std::string_view text);

}  // namespace vyn::platform::utf8
