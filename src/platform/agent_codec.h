#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The agent reads config.ini with Python's codec for the ANSI code page, which refuses some bytes
// that Windows' tables accept (0x81 in 1252, 0x98 in 1251, 0x80 in 936) and reads a few others as
// other characters. Text written for the agent keeps to what both read alike.
namespace vyn::platform::agent_codec {

// The code pages the table knows, in ascending order.
std::vector<unsigned> code_pages();

// Whether the table knows `code_page` (the ANSI code pages 874, 932, 936, 949, 950, 1250-1258).
bool covers(unsigned code_page);

// Offset of the first byte that does not begin a character the agent reads as Windows does, or
// nothing when every byte does or the code page is not covered.
std::optional<std::size_t> first_unreadable_byte(std::string_view bytes, unsigned code_page);

// FNV-1a digest of the characters Python reads for every accepted sequence, in byte order (each
// code point as four little-endian bytes); lets a test show another decoder reads them alike.
std::optional<std::uint64_t> digest(unsigned code_page);

}  // namespace vyn::platform::agent_codec
