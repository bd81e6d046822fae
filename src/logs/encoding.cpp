/*
 * Chooses how a log's bytes are read, names that choice for the user, and converts UTF-8 text back
 * into a log's encoding. detect_encoding() checks byte-order marks first, then the system code
 * page, then whether the head is non-ASCII valid UTF-8; encode() goes through the platform codec
 * for the code page and builds UTF-16 units itself.
 */
#include "logs/encoding.h"

#include <algorithm>

#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace vyn::logs {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Valid UTF-8 up to a character that the block's end may have cut.
bool valid_utf8_block(std::string_view head) {
  const auto invalid = platform::utf8::find_invalid(head);
  if (!invalid) return true;
  // An error four or more bytes before the end cannot be a character cut off by the block, so the
  // text is not UTF-8. Example: a head ending in E2 82 reports the error at E2, two bytes from the
  // end, and E2 lies within C2..F4, so the head passes.
  if (head.size() - *invalid >= 4) return false;
  const auto lead = static_cast<unsigned char>(head[*invalid]);
  return lead >= 0xC2 && lead <= 0xF4;
}

void append_unit(std::string& out, char32_t unit, bool big_endian) {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  out += big_endian ? high : low;
  out += big_endian ? low : high;
}

}  // namespace

DetectedEncoding detect_encoding(std::string_view head) {
  if (starts_with(head, "\xEF\xBB\xBF")) return {Encoding::utf8, 3, false};
  if (starts_with(head, "\xFF\xFE")) return {Encoding::utf16le, 2, false};
  if (starts_with(head, "\xFE\xFF")) return {Encoding::utf16be, 2, false};
  if (platform::system_code_page() == 65001) return {Encoding::utf8, 0, false};
  // An all-ASCII head gives no evidence of UTF-8, so it falls through to the code page.
  const bool ascii = std::all_of(head.begin(), head.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && valid_utf8_block(head)) return {Encoding::utf8, 0, true};
  return {Encoding::code_page, 0, false};
}

std::string encoding_name(const DetectedEncoding& detected) {
  switch (detected.encoding) {
    case Encoding::utf8:
      return detected.bom > 0 ? "UTF-8 (byte-order mark)" : "UTF-8";
    case Encoding::utf16le:
      return "UTF-16 LE";
    case Encoding::utf16be:
      return "UTF-16 BE";
    case Encoding::code_page:
      break;
  }
  // The number shown is the system's current code page, read at call time.
  return "code page " + std::to_string(platform::system_code_page());
}

bool encode(std::string_view utf8, Encoding encoding, std::string& out) {
  out.clear();
  switch (encoding) {
    case Encoding::utf8:
      out = utf8;
      return true;
    case Encoding::code_page:
      try {
        out = platform::encode_system_text(utf8);
        return true;
      } catch (const platform::TextCodecError&) {
        return false;
      }
    case Encoding::utf16le:
    case Encoding::utf16be:
      break;
  }
  // Invalid UTF-8 is refused whole rather than partly written.
  if (platform::utf8::find_invalid(utf8)) return false;
  const bool big_endian = encoding == Encoding::utf16be;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t code = platform::utf8::next_code_point(utf8, pos);
    if (code < 0x10000) {
      append_unit(out, code, big_endian);
    } else {
      // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
      // high 0xD800 + 0x3D and low 0xDC00 + 0x200.
      append_unit(out, 0xD800 + ((code - 0x10000) >> 10), big_endian);
      append_unit(out, 0xDC00 + ((code - 0x10000) & 0x3FF), big_endian);
    }
  }
  return true;
}

}  // namespace vyn::logs
