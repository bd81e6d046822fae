#pragma once

#include <string>
#include <string_view>

namespace vyn::tools {

// JSON text as UTF-8 from the bytes of a file: UTF-8 (a byte-order mark is dropped), or UTF-16
// with its byte-order mark (what PowerShell 5.1's `>` writes). Any other encoding throws
// std::runtime_error naming it, and where the bytes stop being UTF-8.
std::string json_input_text(std::string_view bytes);

}  // namespace vyn::tools
