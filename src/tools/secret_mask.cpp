#include "tools/secret_mask.h"

#include "service/ini_lines.h"
#include "service/secrets.h"
#include "service/text.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

struct Line {
  std::string_view body;  // without its line end
  std::string_view end;   // "\r\n", "\n", "\r" or nothing
};

// The lines as the settings reader numbers them.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    const std::size_t end_size = text.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({text.substr(start, stop - start), text.substr(stop, end_size)});
    start = stop + end_size;
  }
  return lines;
}

bool is_comment(std::string_view content) {
  return !content.empty() && (content.front() == '#' || content.front() == ';');
}

// Where the value starts on its key line: past the first "=" or ":" and the blanks after it.
std::size_t value_start(std::string_view key_line) {
  const std::size_t separator = key_line.find_first_of("=:");
  if (separator == std::string_view::npos) return key_line.size();
  const std::string_view rest = key_line.substr(separator + 1);
  return key_line.size() - service::text::lstrip(rest).size();
}

// The value's text as the reader joins it: the key line's part, then each continuation line.
std::string value_text(const std::vector<Line>& lines, const service::ValueLines& value) {
  std::string text(service::text::strip(
      lines[value.first_line].body.substr(value_start(lines[value.first_line].body))));
  for (std::size_t i = value.first_line + 1; i <= value.last_line && i < lines.size(); ++i) {
    const std::string_view content = service::text::strip(lines[i].body);
    if (content.empty() || is_comment(content)) continue;
    text += '\n';
    text += content;
  }
  return text;
}

// A line of a secret value without its content: the key and separator, or the indentation (and
// a comment's mark) are kept.
std::string masked_line(std::string_view body, bool key_line) {
  if (key_line) {
    const std::size_t start = value_start(body);
    if (service::text::strip(body.substr(start)).empty()) return std::string(body);
    return std::string(body.substr(0, start)) + masked_secret;
  }
  const std::string_view content = service::text::lstrip(body);
  if (service::text::strip(content).empty()) return std::string(body);
  std::string line(body.substr(0, body.size() - content.size()));
  if (is_comment(content)) {
    line += content.front();
    line += ' ';
  }
  return line + masked_secret;
}

}  // namespace

MaskedSettings mask_settings(std::string_view text) {
  const std::vector<Line> lines = split_lines(text);
  const std::vector<service::ValueLines> values = service::value_lines(text);
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const service::ValueLines& value : values) texts.push_back(value_text(lines, value));
  std::vector<service::StoredValue> stored;
  stored.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    stored.push_back({values[i].section, values[i].key, texts[i]});
  }
  const std::vector<bool> secret = service::find_secret_values(stored);

  MaskedSettings masked;
  std::vector<std::string> bodies;
  bodies.reserve(lines.size());
  for (const Line& line : lines) bodies.emplace_back(line.body);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!secret[i]) continue;
    if (!texts[i].empty()) masked.secrets.push_back(texts[i]);
    for (std::size_t n = values[i].first_line; n <= values[i].last_line && n < lines.size(); ++n) {
      bodies[n] = masked_line(lines[n].body, n == values[i].first_line);
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    masked.text += bodies[i];
    masked.text += lines[i].end;
  }
  return masked;
}

}  // namespace vyn::tools
