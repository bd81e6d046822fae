#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "platform/crypto.h"

namespace vyn::platform::crypto {
namespace {

void check(NTSTATUS status, const char* what) {
  if (BCRYPT_SUCCESS(status)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  throw CryptoError(std::string("CNG cannot ") + what + " (NTSTATUS " + code + ")");
}

ULONG size_of(std::string_view text) {
  if (text.size() > std::numeric_limits<ULONG>::max()) {
    throw CryptoError("more data than CNG hashes at once");
  }
  return static_cast<ULONG>(text.size());
}

PUCHAR bytes_of(std::string_view text) {
  // CNG takes input buffers as non-const but only reads them.
  return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

// One algorithm provider, closed when it goes.
class Provider {
 public:
  Provider(LPCWSTR algorithm, ULONG flags) {
    check(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags),
          "open a digest algorithm");
  }
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  ULONG property(LPCWSTR name) const {
    DWORD value = 0;
    ULONG written = 0;
    check(BCryptGetProperty(handle_, name, reinterpret_cast<PUCHAR>(&value), sizeof value, &written,
                            0),
          "read a digest property");
    return value;
  }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The digest of `data`, keyed (HMAC) when `key` is given.
std::string digest(DigestKind kind, const std::string_view* key, std::string_view data) {
  const Provider provider(kind == DigestKind::md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM,
                          key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
  std::vector<UCHAR> state(provider.property(BCRYPT_OBJECT_LENGTH));
  std::string result(provider.property(BCRYPT_HASH_LENGTH), '\0');
  // HMAC pads a short key with zeros to the block size, so an empty key and a single zero
  // byte give the same result; CNG is not asked to take a key of no bytes.
  std::string_view secret;
  if (key) secret = key->empty() ? std::string_view("\0", 1) : *key;
  BCRYPT_HASH_HANDLE hash = nullptr;
  check(BCryptCreateHash(provider.get(), &hash, state.data(), static_cast<ULONG>(state.size()),
                         key ? bytes_of(secret) : nullptr, key ? size_of(secret) : 0, 0),
        "start a digest");
  NTSTATUS status = BCryptHashData(hash, bytes_of(data), size_of(data), 0);
  if (BCRYPT_SUCCESS(status)) {
    status = BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(result.data()),
                              static_cast<ULONG>(result.size()), 0);
  }
  BCryptDestroyHash(hash);
  check(status, "compute a digest");
  return result;
}

}  // namespace

std::string md5(std::string_view data) { return digest(DigestKind::md5, nullptr, data); }

std::string sha256(std::string_view data) { return digest(DigestKind::sha256, nullptr, data); }

std::string hmac(DigestKind kind, std::string_view key, std::string_view message) {
  return digest(kind, &key, message);
}

// CNG has no comparison of its own: every byte is looked at, whatever differs first, and the
// volatile sum keeps the compiler from ending the loop early.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count > std::numeric_limits<ULONG>::max()) throw CryptoError("too many random bytes");
  check(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "produce random bytes");
  return bytes;
}

}  // namespace vyn::platform::crypto
