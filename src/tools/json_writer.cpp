#include "tools/json_writer.h"

namespace vyn::tools {
namespace {

bool needs_escape(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == '"' || byte == '\\';
}

// Offset of the first byte of `text` from `pos` on that JSON must escape (a control character,
// '"' or '\\'), or text.size().
std::size_t find_escape(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !needs_escape(text[pos])) ++pos;
  return pos;
}

}  // namespace

void JsonWriter::flush() {
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void JsonWriter::newline_and_indent(std::size_t depth) {
  put('\n');
  for (std::size_t level = 0; level < depth; ++level) put("  ");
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
