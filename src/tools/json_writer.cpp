#include "tools/json_writer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vyn::tools {
namespace {

bool needs_escape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

#if defined(__SSE2__)
// Bit i is set when byte i of `bytes` needs an escape.
unsigned escape_mask(__m128i bytes) {
  const __m128i last_control = _mm_set1_epi8(0x1F);
  // A byte is a control character when the larger of it and 0x1F is 0x1F.
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

__m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
#endif

// Offset of the first byte of `text` from `pos` on that JSON must escape (a control character,
// '"' or '\\'), or text.size().
std::size_t find_escape(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  for (; pos + 16 <= text.size(); pos += 16) {
    if (const unsigned mask = escape_mask(load(text.data() + pos)); mask != 0) {
      return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
  }
#endif
  while (pos < text.size() && !needs_escape(text[pos])) ++pos;
  return pos;
}

// Copies `text` to `out` up to its first byte that needs an escape, and gives the number of
// bytes copied. The text is searched as it is copied, 16 bytes at a time where it is that long.
std::size_t copy_until_escape(std::string_view text, char* out) {
  const char* const in = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  if (size >= 16) {
    std::size_t pos = 0;
    for (; pos + 16 <= size; pos += 16) {
      const __m128i bytes = load(in + pos);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pos), bytes);
      if (const unsigned mask = escape_mask(bytes); mask != 0) {
        return pos + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
    if (pos == size) return size;
    // The rest, as the block that ends with the text: what it repeats was found clean.
    const std::size_t last = size - 16;
    const __m128i bytes = load(in + last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), bytes);
    const unsigned mask = escape_mask(bytes);
    return mask == 0 ? size : last + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (std::size_t pos = 0; pos < size; ++pos) {
    if (needs_escape(in[pos])) return pos;
    out[pos] = in[pos];
  }
  return size;
}

}  // namespace

void JsonWriter::flush() {
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void JsonWriter::newline_and_indent(std::size_t depth) {
  static constexpr std::string_view line_break = "\n                                              ";
  std::size_t width = 1 + 2 * depth;
  if (width <= line_break.size()) {
    // The whole of line_break is copied (a copy of known size costs a few instructions), and
    // what lies past `width` is overwritten by what comes next.
    if (capacity - used_ < line_break.size()) flush();
    std::memcpy(buffer_.get() + used_, line_break.data(), line_break.size());
    used_ += width;
    return;
  }
  put('\n');
  for (--width; width > 0;) {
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
  if (text.size() <= capacity - used_) {
    // Most text needs no escape: it is copied whole straight into the buffer.
    run = copy_until_escape(text, buffer_.get() + used_);
    used_ += run;
    if (run == text.size()) {
      put('"');
      return;
    }
  }
  for (std::size_t i = find_escape(text, run); i < text.size(); i = find_escape(text, run)) {
    put(text.substr(run, i - run));
    run = i + 1;
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        put("\\\"");
        break;
      case '\\':
        put("\\\\");
        break;
      case '\b':
        put("\\b");
        break;
      case '\f':
        put("\\f");
        break;
      case '\n':
        put("\\n");
        break;
      case '\r':
        put("\\r");
        break;
      case '\t':
        put("\\t");
        break;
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
