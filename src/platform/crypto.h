#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn::platform::crypto {

// Digests and random bytes from the platform's own cryptography: CNG on Windows, OpenSSL's
// libcrypto elsewhere.

// A failure of the platform's library (which does not fail on good input).
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DigestKind { md5, sha256 };

// Each result is the raw digest bytes.
std::string md5(std::string_view data);
std::string sha256(std::string_view data);
std::string hmac(DigestKind kind, std::string_view key, std::string_view message);

// Compares two byte strings in time that depends only on their lengths.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Bytes from the platform's cryptographic random generator.
std::string random_bytes(std::size_t count);

// Bytes as lower-case hex digits, two per byte (how digests are shown).
std::string hex(std::string_view bytes);

}  // namespace vyn::platform::crypto
