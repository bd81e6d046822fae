/*
 * Turns digest bytes into lower-case hex text for both platforms' sha256_hex.
 */
#include "diagnostics/sha256.h"

namespace vyn::diagnostics::detail {

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first: the byte 0xa5 gives 'a', then '5'.
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xf];
  }
  return text;
}

}  // namespace vyn::diagnostics::detail
