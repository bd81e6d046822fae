#pragma once

#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 for the wide Win32 API (Windows builds only).
namespace vyn::platform::detail {

// Throws TextCodecError naming the offset of an invalid UTF-8 byte.
std::wstring widen(std::string_view utf8);

// `size` as the int the conversion functions take; throws TextCodecError beyond INT_MAX.
int checked_length(std::size_t size);

// Unpaired surrogates become U+FFFD: names from the system are shown, never rejected.
std::string narrow(std::wstring_view wide);

// The system's message for a GetLastError() code, without the trailing line break.
std::string system_message(unsigned long code);

}  // namespace vyn::platform::detail
