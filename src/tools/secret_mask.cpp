#include "tools/secret_mask.h"

#include <algorithm>
#include <optional>
#include <set>

#include "service/text.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

constexpr std::size_t min_scrubbed_length = 4;

struct Line {
  std::string_view body;  // without its line end
  std::string_view end;   // "\r\n", "\n", "\r" or nothing
};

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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t indent_of(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && is_blank(line[indent])) ++indent;
  return indent;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A key line: the key (lower case) and where its value starts.
struct KeyLine {
  std::string key;
  std::size_t value_start;
};

std::optional<KeyLine> key_line(std::string_view line) {
  const std::string_view content = line.substr(indent_of(line));
  if (content.empty() || content.front() == '#' || content.front() == ';' ||
      content.front() == '[') {
    return std::nullopt;
  }
  const std::size_t separator = line.find_first_of("=:");
  if (separator == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(line.substr(0, separator));
  if (key.empty()) return std::nullopt;
  std::size_t value_start = separator + 1;
  while (value_start < line.size() && is_blank(line[value_start])) ++value_start;
  return KeyLine{service::text::to_lower(key), value_start};
}

// Walks the lines as the reader groups them: `on_key` for each key line, `on_continuation` for
// each line that continues the value of the key line before it.
template <typename OnKey, typename OnContinuation>
void walk(const std::vector<Line>& lines, OnKey on_key, OnContinuation on_continuation) {
  std::optional<std::size_t> key_indent;
  std::string key;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view body = lines[i].body;
    const bool blank = trim(body).empty();
    if (key_indent && (blank || indent_of(body) > *key_indent)) {
      if (!blank) on_continuation(i, key);
      continue;
    }
    key_indent.reset();
    if (const auto found = key_line(body)) {
      key = found->key;
      key_indent = indent_of(body);
      on_key(i, *found);
    }
  }
}

// The names that a value refers to with %(name)s.
void add_references(std::string_view value, std::set<std::string>& names) {
  for (std::size_t at = value.find("%("); at != std::string_view::npos;
       at = value.find("%(", at + 2)) {
    const std::size_t close = value.find(")s", at + 2);
    if (close == std::string_view::npos) return;
    names.insert(service::text::to_lower(value.substr(at + 2, close - at - 2)));
  }
}

}  // namespace

bool is_bundle_secret_key(std::string_view key) {
  const std::string lower = service::text::to_lower(key);
  return is_secret_key(lower) || lower.find("password") != std::string::npos ||
         lower.find("secret") != std::string::npos || lower.find("authkey") != std::string::npos;
}

MaskedSettings mask_settings(std::string_view text) {
  const std::vector<Line> lines = split_lines(text);
  // The secret names, with those their values refer to, until no more are found.
  std::set<std::string> secret_keys;
  for (std::size_t before = SIZE_MAX; before != secret_keys.size();) {
    before = secret_keys.size();
    walk(
        lines,
        [&](std::size_t i, const KeyLine& line) {
          if (is_bundle_secret_key(line.key) || secret_keys.contains(line.key)) {
            secret_keys.insert(line.key);
            add_references(lines[i].body.substr(line.value_start), secret_keys);
          }
        },
        [&](std::size_t i, const std::string& key) {
          if (secret_keys.contains(key)) add_references(lines[i].body, secret_keys);
        });
  }

  MaskedSettings masked;
  std::vector<std::string> bodies;
  for (const Line& line : lines) bodies.emplace_back(line.body);
  walk(
      lines,
      [&](std::size_t i, const KeyLine& line) {
        if (!secret_keys.contains(line.key)) return;
        const std::string_view value = trim(lines[i].body.substr(line.value_start));
        if (value.empty()) return;
        masked.secrets.emplace_back(value);
        bodies[i] = std::string(lines[i].body.substr(0, line.value_start)) + masked_secret;
      },
      [&](std::size_t i, const std::string& key) {
        if (!secret_keys.contains(key)) return;
        masked.secrets.emplace_back(trim(lines[i].body));
        bodies[i] = std::string(lines[i].body.substr(0, indent_of(lines[i].body))) + masked_secret;
      });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    masked.text += bodies[i];
    masked.text += lines[i].end;
  }
  return masked;
}

std::string scrub_secrets(std::string text, const std::vector<std::string>& secrets) {
  std::vector<std::string> longest_first;
  for (const std::string& secret : secrets) {
    if (secret.size() >= min_scrubbed_length) longest_first.push_back(secret);
  }
  // A secret that holds another is replaced whole before the shorter one could cut it up.
  std::sort(longest_first.begin(), longest_first.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : longest_first) {
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + std::string_view(masked_secret).size())) {
      text.replace(at, secret.size(), masked_secret);
    }
  }
  return text;
}

}  // namespace vyn::tools
