/*
 * Implements the digests, HMAC, comparison and random bytes with OpenSSL's libcrypto. Every
 * library failure goes through fail, which throws a CryptoError carrying OpenSSL's queued reason.
 */
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>

namespace vyn::platform::crypto {
namespace {

// Takes the text of the earliest queued error, or keeps the default when the queue is empty, then
// clears the queue so a later failure does not report stale errors.
[[noreturn]] void fail(const char* what) {
  char reason[256] = "no reason given";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, reason, sizeof reason);
  }
  ERR_clear_error();
  throw CryptoError(std::string("OpenSSL cannot ") + what + ": " + reason);
}

// Any kind other than md5 maps to SHA-256.
const EVP_MD* algorithm(DigestKind kind) {
  return kind == DigestKind::md5 ? EVP_md5() : EVP_sha256();
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string digest(DigestKind kind, std::string_view data) {
  // EVP_MAX_MD_SIZE fits the largest digest, and size then gives the real length: 16 for MD5, 32
  // for SHA-256.
  unsigned char result[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), result, &size, algorithm(kind), nullptr) != 1) {
    fail("compute a digest");
  }
  return std::string(reinterpret_cast<const char*>(result), size);
}

}  // namespace

std::string md5(std::string_view data) { return digest(DigestKind::md5, data); }

std::string sha256(std::string_view data) { return digest(DigestKind::sha256, data); }

std::string hmac(DigestKind kind, std::string_view key, std::string_view message) {
  // HMAC takes the key length as an int, so a longer key is refused before the cast could wrap.
  if (key.size() > INT_MAX) throw CryptoError("the key is too long for an HMAC");
  unsigned char result[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (HMAC(algorithm(kind), key.data(), static_cast<int>(key.size()), bytes_of(message),
           message.size(), result, &size) == nullptr) {
    fail("compute an HMAC");
  }
  return std::string(reinterpret_cast<const char*>(result), size);
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  // Testing count first keeps the int cast in range; a count that is too large is reported through
  // fail.
  if (count > INT_MAX ||
      RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    fail("produce random bytes");
  }
  return bytes;
}

}  // namespace vyn::platform::crypto
