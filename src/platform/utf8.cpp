/*
 * Validates, decodes, encodes and cleans up UTF-8. sequence_length is the one test of a
 * well-formed sequence, and find_invalid, repair and escape_controls all walk the text with it.
 * next_code_point decodes a sequence without checking it; here it is called only where
 * sequence_length has accepted the sequence. append encodes one code point.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace vyn::platform::utf8 {

// Length of the well-formed sequence at pos (which must be below size), or 0. The second byte's
// range shuts out overlong forms (E0 needs A0..BF, F0 needs 90..BF), surrogates (ED allows 80..9F)
// and values past U+10FFFF (F4 allows 80..8F). C0, C1 and F5..FF never lead, so ED A0 80 gives 0.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (pos + length > text.size()) return 0;
  if (byte(pos + 1) < low || byte(pos + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) return 0;
  }
  return length;
}

std::optional<std::size_t> find_invalid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Settings and logs are mostly ASCII: eight bytes at a time while no high bit is set.
    std::uint64_t block = 0;
    if (pos + sizeof block <= text.size()) {
      // memcpy avoids an unaligned read, and the mask tests the top bit of all eight bytes
      // whatever the byte order.
      std::memcpy(&block, text.data() + pos, sizeof block);
      if ((block & 0x8080808080808080ULL) == 0) {
        pos += sizeof block;
        continue;
      }
    }
    const std::size_t length = sequence_length(text, pos);
    // The offset of the first byte of the bad sequence.
    if (length == 0) return pos;
    pos += length;
  }
  return std::nullopt;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The length comes from the lead byte alone. 0x7F >> length keeps its payload bits: 0x1F, 0x0F
  // or 0x07. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return code;
}

// Encodes by size: 0xE9 becomes C3 A9, and U+03C2 becomes CF 82.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Each byte that starts no valid sequence becomes one U+FFFD, and the scan moves on by one byte:
// "a\xFFb" becomes "a", EF BF BD, "b".
std::string repair(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sequence_length(text, pos);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string escape_controls(std::string_view text) {
  constexpr const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const std::size_t length = sequence_length(text, pos);
    // An invalid byte is escaped alone, so the rest of a broken sequence is examined byte by byte.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte == '\t') {
        out += "\\t";
      } else {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
      }
      ++pos;
      continue;
    }
    std::size_t next = pos;
    const char32_t c = next_code_point(text, next);
    if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      out += "\\u";
      // Four hex digits are enough, since every code point escaped here is below 0x10000.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    } else {
      out.append(text.substr(pos, length));
    }
    pos = next;
  }
  return out;
}

}  // namespace vyn::platform::utf8
