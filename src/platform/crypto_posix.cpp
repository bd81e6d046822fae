#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <climits>

#include "platform/crypto.h"
#include "platform/shared_library_posix.h"

namespace vyn::platform::crypto {
namespace {

// libcrypto is opened on first use rather than linked: linking it costs every run of the tools
// milliseconds of relocations at start, and most runs never hash anything. The file is the one
// that matches the headers compiled against, so that a mismatch fails by name instead of silently.
#if !defined(OPENSSL_SHLIB_VERSION)
#error "OpenSSL's headers are older than 3.0 and do not name the library's version"
#endif
#define VYN_STRINGIFY_VALUE(value) #value
#define VYN_STRINGIFY(value) VYN_STRINGIFY_VALUE(value)
constexpr const char* libcrypto_file = "libcrypto.so." VYN_STRINGIFY(OPENSSL_SHLIB_VERSION);

// Each function typed from its declaration in OpenSSL's headers, under its own name.
#define VYN_LIBCRYPTO_FUNCTION(name) library.function<decltype(::name)>(#name)

// The few functions of libcrypto this module calls.
struct Libcrypto {
  explicit Libcrypto(const SharedLibrary& library)
      : ERR_get_error(VYN_LIBCRYPTO_FUNCTION(ERR_get_error)),
        ERR_error_string_n(VYN_LIBCRYPTO_FUNCTION(ERR_error_string_n)),
        ERR_clear_error(VYN_LIBCRYPTO_FUNCTION(ERR_clear_error)),
        EVP_md5(VYN_LIBCRYPTO_FUNCTION(EVP_md5)),
        EVP_sha256(VYN_LIBCRYPTO_FUNCTION(EVP_sha256)),
        EVP_Digest(VYN_LIBCRYPTO_FUNCTION(EVP_Digest)),
        HMAC(VYN_LIBCRYPTO_FUNCTION(HMAC)),
        CRYPTO_memcmp(VYN_LIBCRYPTO_FUNCTION(CRYPTO_memcmp)),
        RAND_bytes(VYN_LIBCRYPTO_FUNCTION(RAND_bytes)) {}

  decltype(&::ERR_get_error) ERR_get_error;
  decltype(&::ERR_error_string_n) ERR_error_string_n;
  decltype(&::ERR_clear_error) ERR_clear_error;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::EVP_Digest) EVP_Digest;
  decltype(&::HMAC) HMAC;
  decltype(&::CRYPTO_memcmp) CRYPTO_memcmp;
  decltype(&::RAND_bytes) RAND_bytes;
};

#undef VYN_LIBCRYPTO_FUNCTION

// Loaded once, by whichever thread comes first; a failed load is tried again on the next call.
const Libcrypto& libcrypto() {
  static const Libcrypto loaded = [] {
    try {
      return Libcrypto(SharedLibrary(libcrypto_file));
    } catch (const SharedLibraryError& error) {
      throw CryptoError(std::string("OpenSSL is not available: ") + error.what());
    }
  }();
  return loaded;
}

[[noreturn]] void fail(const char* what) {
  const Libcrypto& openssl = libcrypto();
  char reason[256] = "no reason given";
  if (const unsigned long code = openssl.ERR_get_error(); code != 0) {
    openssl.ERR_error_string_n(code, reason, sizeof reason);
  }
  openssl.ERR_clear_error();
  throw CryptoError(std::string("OpenSSL cannot ") + what + ": " + reason);
}

const EVP_MD* algorithm(const Libcrypto& openssl, DigestKind kind) {
  return kind == DigestKind::md5 ? openssl.EVP_md5() : openssl.EVP_sha256();
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string digest(DigestKind kind, std::string_view data) {
  unsigned char result[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const Libcrypto& openssl = libcrypto();
  if (openssl.EVP_Digest(data.data(), data.size(), result, &size, algorithm(openssl, kind),
                         nullptr) != 1) {
    fail("compute a digest");
  }
  return std::string(reinterpret_cast<const char*>(result), size);
}

}  // namespace

std::string md5(std::string_view data) { return digest(DigestKind::md5, data); }

std::string sha256(std::string_view data) { return digest(DigestKind::sha256, data); }

std::string hmac(DigestKind kind, std::string_view key, std::string_view message) {
  if (key.size() > INT_MAX) throw CryptoError("the key is too long for an HMAC");
  unsigned char result[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const Libcrypto& openssl = libcrypto();
  if (openssl.HMAC(algorithm(openssl, kind), key.data(), static_cast<int>(key.size()),
                   bytes_of(message), message.size(), result, &size) == nullptr) {
    fail("compute an HMAC");
  }
  return std::string(reinterpret_cast<const char*>(result), size);
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && libcrypto().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count > INT_MAX || libcrypto().RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()),
                                                static_cast<int>(count)) != 1) {
    fail("produce random bytes");
  }
  return bytes;
}

}  // namespace vyn::platform::crypto
