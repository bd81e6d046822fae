/*
 * Turns bytes into lower-case hex, high nibble first, so byte 0xA7 becomes "a7".
 */
#include "platform/crypto.h"

namespace vyn::platform::crypto {

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const char c : bytes) {
    // The cast keeps bytes above 0x7F from shifting as negative chars.
    const auto byte = static_cast<unsigned char>(c);
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

}  // namespace vyn::platform::crypto
