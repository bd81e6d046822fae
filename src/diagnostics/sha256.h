#pragma once

#include <string>
#include <string_view>

namespace vyn::diagnostics {

// The SHA-256 digest of `data` as 64 lower-case hex digits, from the platform's cryptography
// (CNG on Windows, OpenSSL's libcrypto elsewhere).
std::string sha256_hex(std::string_view data);

namespace detail {
std::string hex(const unsigned char* bytes, std::size_t size);
}

}  // namespace vyn::diagnostics
