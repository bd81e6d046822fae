/*
 * Computes SHA-256 through Windows CNG: it opens the SHA-256 provider, creates a hash object,
 * feeds the data in pieces and finishes into a 32-byte buffer. Both handles are released before
 * any error past the provider's opening is raised, so a failure in a later step still closes them.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostics/sha256.h"

namespace vyn::diagnostics {
namespace {

// Negative NTSTATUS values are errors; the value is printed as an unsigned decimal.
void check(NTSTATUS status, const char* call) {
  if (status < 0) {
    throw std::runtime_error(std::string("SHA-256 failed: ") + call + " answered " +
                             std::to_string(static_cast<unsigned long>(status)));
  }
}

}  // namespace

std::string sha256_hex(std::string_view data) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  check(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
        "BCryptOpenAlgorithmProvider");
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<unsigned char> digest(32);
  // From here on a failed status only skips the later steps; it is checked once the handles are
  // released.
  NTSTATUS status = ::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  // BCryptHashData takes at most a ULONG at a time.
  for (std::size_t done = 0; status >= 0 && done < data.size();) {
    // Pieces of at most 2^30 bytes, so each fits in a ULONG; a 3 GiB input takes three calls.
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(data.size() - done, 1u << 30));
    status = ::BCryptHashData(
        hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + done)), part, 0);
    done += part;
  }
  if (status >= 0) {
    status = ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  if (hash != nullptr) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(algorithm, 0);
  check(status, "BCryptHashData");
  return detail::hex(digest.data(), digest.size());
}

}  // namespace vyn::diagnostics
