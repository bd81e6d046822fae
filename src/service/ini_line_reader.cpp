#include "service/ini_line_reader.h"

#include <algorithm>

#include "service/text.h"

namespace vyn::service {
namespace {

// The format has no byte-order mark: its bytes are text. (As UTF-8, or as its three bytes read
// in a Western code page.)
std::size_t byte_order_mark_size(std::string_view content) {
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xC3\xAF\xC2\xBB\xC2\xBF"}) {
    if (content.starts_with(mark)) return mark.size();
  }
  return 0;
}

// The grouping of lines into sections, keys and values, the agent's reader's own: a line
// indented deeper than the key line before it continues that key's value, and comment and blank
// lines neither end a value nor count as its indentation.
class LineGrouper {
 public:
  explicit LineGrouper(IniLineVisitor& visitor) : visitor_(visitor) {}

  void line(std::string_view line, std::size_t number) {
    std::string_view content = text::strip(line);
    if (number == 0) {
      if (const std::size_t mark = byte_order_mark_size(content); mark != 0) {
        visitor_.error("the file begins with a byte-order mark; save it without one", number);
        line = content = content.substr(mark);
      }
    }
    if (content.empty()) {
      // Blank lines inside a value belong to it unless nothing follows them.
      if (value_open_) ++blank_lines_;
      return;
    }
    if (content.front() == '#' || content.front() == ';') return;

    const std::size_t indent = text::indent_of(line);
    if (value_open_ && indent > indent_level_) {
      visitor_.continuation(content, blank_lines_, number);
      blank_lines_ = 0;
      return;
    }
    indent_level_ = indent;
    blank_lines_ = 0;
    // A header's name runs to the last ']' of the line.
    if (content.front() == '[') {
      const std::size_t close = content.rfind(']');
      if (close != std::string_view::npos && close > 1) {
        value_open_ = false;
        in_section_ = true;
        visitor_.section(content.substr(1, close - 1), number);
        return;
      }
    }
    if (!in_section_) visitor_.error("key line before any section header", number);
    key_line(content, number);
  }

 private:
  void key_line(std::string_view content, std::size_t number) {
    // The first of the two delimiters ends the key.
    const std::size_t delimiter = static_cast<std::size_t>(
        std::find_if(content.begin(), content.end(), [](char c) { return c == '=' || c == ':'; }) -
        content.begin());
    if (delimiter == content.size()) {
      // The value before stays open, as the agent's reader leaves it.
      visitor_.error("line is neither a section header, a key line nor a comment", number);
      return;
    }
    const std::string_view key = text::rstrip(content.substr(0, delimiter));
    if (key.empty()) {
      value_open_ = false;
      visitor_.error("key line without a key", number);
      return;
    }
    value_open_ = true;
    visitor_.key(key, text::strip(content.substr(delimiter + 1)), number);
  }

  IniLineVisitor& visitor_;
  bool in_section_ = false;
  bool value_open_ = false;
  std::size_t indent_level_ = 0;
  std::size_t blank_lines_ = 0;
};

}  // namespace

void read_ini_lines(std::string_view text, IniLineVisitor& visitor) {
  LineGrouper grouper(visitor);
  for (std::size_t pos = 0, number = 0; pos < text.size(); ++number) {
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    grouper.line(text.substr(pos, end - pos), number);
    pos = end;
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
  }
}

}  // namespace vyn::service
