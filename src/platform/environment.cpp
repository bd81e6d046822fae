/*
 * Expands paths and splits out their parent folders. expand_user_path runs %NAME% expansion on
 * Windows, then $NAME and ${NAME}, then a leading tilde. Every lookup goes through
 * expand_environment, so a variable counts as set exactly when expanding "%NAME%" changes it.
 */
#include "platform/environment.h"

#include <algorithm>
#include <optional>

namespace vyn::platform {
namespace {

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The value of a set variable, read through the same expansion as every other.
std::optional<std::string> variable(const std::string& name) {
  const std::string reference = "%" + name + "%";
  std::string value = expand_environment(reference);
  // A variable whose value is its own "%NAME%" therefore reads as unset.
  if (value == reference) return std::nullopt;
  return value;
}

// $NAME and ${NAME}, as Python's os.path.expandvars reads them.
std::string expand_dollar_variables(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t dollar = text.find('$', pos);
    if (dollar == std::string_view::npos) break;
    out.append(text.substr(pos, dollar - pos));
    const bool braced = dollar + 1 < text.size() && text[dollar + 1] == '{';
    const std::size_t start = dollar + (braced ? 2 : 1);
    std::size_t end = start;
    while (end < text.size() && is_name_character(text[end])) ++end;
    // An unclosed "${A" is copied as written, and so is a "$" with no name character after it: in
    // "a$-b" the "$" is kept and the scan moves to '-'.
    const bool closed = !braced || (end < text.size() && text[end] == '}');
    const auto value = end > start && closed
                           ? variable(std::string(text.substr(start, end - start)))
                           : std::nullopt;
    const std::size_t after = braced && closed ? end + 1 : end;
    if (value) {
      out += *value;
    } else {
      out.append(text.substr(dollar, std::max(after, dollar + 1) - dollar));
    }
    // The max keeps pos past the dollar even when no name followed, so the loop always advances.
    pos = std::max(after, dollar + 1);
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += path_separator();
  path.append(name);
  return path;
}

std::string expand_user_path(std::string_view path) {
  const bool windows = path_separator() == '\\';
  std::string expanded = expand_dollar_variables(windows ? expand_environment(path) : path);
  const bool tilde =
      !expanded.empty() && expanded[0] == '~' &&
      (expanded.size() == 1 || expanded[1] == '/' || (windows && expanded[1] == '\\'));
  if (tilde) {
    if (const auto home = variable(windows ? "USERPROFILE" : "HOME")) {
      expanded.replace(0, 1, *home);
    }
  }
  return expanded;
}

std::string parent_path(std::string_view path) {
  // On Windows either slash counts; a path with no separator has no parent.
  const std::size_t cut = path.find_last_of(path_separator() == '/' ? "/" : "\\/");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

}  // namespace vyn::platform
