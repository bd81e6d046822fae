#include "logs/char_decoder.h"

#include <string>

#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace vyn::logs {
namespace {

constexpr char32_t replacement = 0xFFFD;

// The one code point of UTF-8 text, or 0 when it holds none or several.
char32_t single_code_point(const std::string& text) {
  if (text.empty()) return 0;
  std::size_t pos = 0;
  const char32_t code = platform::utf8::next_code_point(text, pos);
  return pos == text.size() ? code : 0;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

CharDecoder::CharDecoder() : utf8_(platform::system_code_page() == 65001) {
  if (utf8_) return;
  for (unsigned byte = 0x80; byte < 0x100; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const char32_t code = single_code_point(platform::decode_system_text_lossy(one));
    table_[byte] = code == replacement ? 0 : code;
  }
}

Char CharDecoder::next_utf8(std::string_view bytes, std::size_t pos) {
  const std::size_t length = platform::utf8::sequence_length(bytes, pos);
  if (length == 0) return {replacement, 1};
  return {platform::utf8::next_code_point(bytes, pos), length};
}

Char CharDecoder::next_table(std::string_view bytes, std::size_t pos) const {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (table_[lead] != 0) return {table_[lead], 1};
  if (pos + 1 < bytes.size()) {
    const char32_t pair =
        single_code_point(platform::decode_system_text_lossy(bytes.substr(pos, 2)));
    if (pair != 0 && pair != replacement) return {pair, 2};
  }
  return {replacement, 1};
}

std::size_t CharDecoder::char_start(std::string_view bytes, std::size_t pos) const {
  // Double-byte code pages cannot be read backwards; their lines are taken byte by byte there.
  if (!utf8_) return pos;
  for (std::size_t back = 0; back < 3 && pos > 0 && pos < bytes.size() && is_continuation(bytes[pos]);
       ++back) {
    --pos;
  }
  return pos;
}

}  // namespace vyn::logs
