#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small text helpers over UTF-8 that treat white space as the settings format does: every
// Unicode white-space character, not only ASCII blanks.
namespace vyn::service::text {

bool is_space(char32_t code_point);

std::string_view strip(std::string_view text);
std::string_view lstrip(std::string_view text);
std::string_view rstrip(std::string_view text);

// Number of characters (not bytes) before the first non-blank one.
std::size_t indent_of(std::string_view line);

// Keys compare as the agent's Python compares them: lower-cased with str.lower().
std::string to_lower(std::string_view text);

}  // namespace vyn::service::text
