#pragma once

#include <string>
#include <string_view>

// How a standard stream's text is written to a pipe or a file (Windows builds only).
namespace vyn::platform::detail {

// UTF-8 text in `code_page` with CR LF line ends; a character the code page has no exact form
// for becomes '?' and sets `substituted`.
std::string encode_for_stream(std::string_view text, unsigned code_page, bool& substituted);

// The code page that text for scripts is written in: the console's when the program has one,
// else the ANSI code page.
unsigned stream_code_page();

}  // namespace vyn::platform::detail
