#include "tools/json_writer.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace vyn::tools {
namespace {

// Bit i is set when byte i of the 16 at `block` is one that JSON must escape: a control
// character, '"' or '\\'.
unsigned escape_mask(const char* block) {
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  // A byte is a control character when the larger of it and 0x1F is 0x1F.
  const __m128i hits = _mm_or_si128(
      _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control),
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Offset of the first byte of `text` from `pos` on that JSON must escape, or text.size(); 16
// bytes at a time, since most text needs no escape at all.
std::size_t find_escape(std::string_view text, std::size_t pos) {
  for (; pos + 16 <= text.size(); pos += 16) {
    if (const unsigned mask = escape_mask(text.data() + pos); mask != 0) {
      return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
  if (pos == text.size()) return pos;
  // The last few bytes, in a block of their own filled up with blanks.
  char tail[16];
  std::memset(tail, ' ', sizeof tail);
  std::memcpy(tail, text.data() + pos, text.size() - pos);
  const unsigned mask = escape_mask(tail);
  return mask != 0 ? pos + static_cast<std::size_t>(__builtin_ctz(mask)) : text.size();
}

}  // namespace

void JsonWriter::flush() {
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void JsonWriter::newline_and_indent(std::size_t depth) {
  static constexpr std::string_view line_break = "\n                                ";
  std::size_t width = 1 + 2 * depth;
  put(line_break.substr(0, std::min(width, line_break.size())));
  for (width -= std::min(width, line_break.size()); width > 0;) {
    const std::size_t step = std::min(width, line_break.size() - 1);
    put(line_break.substr(1, step));
    width -= step;
  }
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) put(',');
  level.empty = false;
  newline_and_indent(levels_.size());
}

void JsonWriter::key(std::string_view name) {
  before_value();
  quoted(name);
  put(": ");
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  quoted(text);
}

void JsonWriter::open(char bracket, bool object) {
  before_value();
  put(bracket);
  levels_.push_back(Level{object});
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) newline_and_indent(levels_.size());
  put(bracket);
}

// Escapes as the JSON library does: the two-character forms where JSON has them, \u00xx for the
// other control characters, everything else (UTF-8 included) as it is.
void JsonWriter::quoted(std::string_view text) {
  put('"');
  std::size_t run = 0;
  for (std::size_t i = find_escape(text, 0); i < text.size(); i = find_escape(text, run)) {
    put(text.substr(run, i - run));
    run = i + 1;
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\f': put("\\f"); break;
      case '\n': put("\\n"); break;
      case '\r': put("\\r"); break;
      case '\t': put("\\t"); break;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        put(escape, sizeof escape);
      }
    }
  }
  put(text.substr(run));
  put('"');
}

}  // namespace vyn::tools
