#pragma once

#include <string>
#include <string_view>

// The codec for an explicit Windows code page; the system_text functions pass GetACP().
namespace vyn::platform::detail {

std::string decode_text(std::string_view bytes, unsigned code_page);
std::string decode_text_lossy(std::string_view bytes, unsigned code_page);
std::string encode_text(std::string_view text, unsigned code_page);

}  // namespace vyn::platform::detail
