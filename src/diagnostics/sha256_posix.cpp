/*
 * Computes SHA-256 with libcrypto's one-shot EVP_Digest and hands the digest to detail::hex; any
 * failure throws std::runtime_error.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "diagnostics/sha256.h"

namespace vyn::diagnostics {

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed in libcrypto");
  }
  return detail::hex(digest, size);
}

}  // namespace vyn::diagnostics
