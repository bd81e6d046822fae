#include "tools/json_writer.h"

namespace vyn::tools {

void JsonWriter::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void JsonWriter::newline_and_indent(std::size_t depth) {
  buffer_ += '\n';
  buffer_.append(2 * depth, ' ');
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) buffer_ += ',';
  level.empty = false;
  newline_and_indent(levels_.size());
}

void JsonWriter::key(std::string_view name) {
  before_value();
  quoted(name);
  buffer_ += ": ";
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  quoted(text);
  flush_when_full();
}

void JsonWriter::open(char bracket, bool object) {
  before_value();
  buffer_ += bracket;
  levels_.push_back(Level{object});
}

void JsonWriter::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) newline_and_indent(levels_.size());
  buffer_ += bracket;
  flush_when_full();
}

// Escapes as the JSON library does: the two-character forms where JSON has them, \u00xx for the
// other control characters, everything else (UTF-8 included) as it is.
void JsonWriter::quoted(std::string_view text) {
  buffer_ += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    buffer_.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': buffer_ += "\\\""; break;
      case '\\': buffer_ += "\\\\"; break;
      case '\b': buffer_ += "\\b"; break;
      case '\f': buffer_ += "\\f"; break;
      case '\n': buffer_ += "\\n"; break;
      case '\r': buffer_ += "\\r"; break;
      case '\t': buffer_ += "\\t"; break;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        buffer_ += "\\u00";
        buffer_ += hex[c >> 4];
        buffer_ += hex[c & 0xF];
      }
    }
  }
  buffer_.append(text.substr(run));
  buffer_ += '"';
}

}  // namespace vyn::tools
