#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vyn::remote {

// The cryptography of the status server's handshake, from the platform's own library: CNG on
// Windows, OpenSSL's libcrypto elsewhere. A failure of the library is a RemoteError.

// The digests the handshake may name. Every result is the raw digest bytes.
enum class DigestKind { md5, sha256 };

std::string md5(std::string_view data);
std::string sha256(std::string_view data);
std::string hmac(DigestKind kind, std::string_view key, std::string_view message);

// Compares two byte strings in time that depends only on their lengths.
bool equal_in_constant_time(std::string_view a, std::string_view b);

// Bytes from the platform's cryptographic random generator.
std::string random_bytes(std::size_t count);

}  // namespace vyn::remote
