/*
 * Decides whether to relaunch elevated and builds the relaunch parameters, making argv[0] absolute
 * with a purely textual path resolver that consults no file system. root_length finds where an
 * absolute path's root ends. normalise rebuilds the path after that root, dropping empty and "."
 * steps and folding "..". absolute_path chooses the base a relative path is joined to, including
 * the Windows drive-relative and root-relative forms.
 */
#include "platform/elevation.h"

#include "platform/environment.h"

namespace vyn::platform {
namespace {

// With a backslash separator, '/' separates too.
bool is_separator(char c, char separator) {
  return c == separator || (separator == '\\' && c == '/');
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Drive letters are compared ignoring case. Only b's colon is checked, because the one caller
// passes an `a` already known to start with a letter and a colon.
bool same_drive(std::string_view a, std::string_view b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return a.size() >= 2 && b.size() >= 2 && b[1] == ':' && upper(a[0]) == upper(b[0]);
}

// Length of the root of an absolute path ("/", "C:\", "\\server\share\"), or 0 for a path that
// is relative in any way (on Windows also "\dir" and "C:dir").
std::size_t root_length(std::string_view path, char separator) {
  const auto sep = [&](std::size_t i) {
    return i < path.size() && is_separator(path[i], separator);
  };
  if (separator != '\\') return sep(0) ? 1 : 0;
  if (path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && sep(2)) return 3;
  // For UNC paths, the loop scans past the server name and its separator, then the share name.
  // "\\srv\share\x" gives 11, ending just before the separator after the share.
  if (sep(0) && sep(1)) {
    std::size_t end = 2;
    for (int part = 0; part < 2; ++part) {  // server, then share
      while (end < path.size() && !sep(end)) ++end;
      if (part == 0 && end < path.size()) ++end;
    }
    return end;
  }
  return 0;
}

// Drive or UNC prefix of an absolute Windows path, without its last separator.
std::string_view drive_of(std::string_view path) {
  std::size_t length = root_length(path, '\\');
  if (length > 0 && is_separator(path[length - 1], '\\')) --length;
  return path.substr(0, length);
}

// ".." removes the previous step, is dropped at an absolute root, and is kept in a relative path
// with nothing left to remove. For example, "/a/./b/../c" has root 1 and steps a, c, which gives
// "/a/c". An empty result becomes ".".
std::string normalise(std::string_view path, char separator) {
  const std::size_t root = root_length(path, separator);
  std::string out;
  for (const char c : path.substr(0, root)) out += is_separator(c, separator) ? separator : c;
  if (separator == '\\' && root > 0 && out.back() != '\\') out += '\\';  // "\\server\share"
  std::vector<std::string_view> steps;
  std::size_t pos = root;
  // The `<=` reads the step after the last separator too; once end + 1 passes the end, the loop
  // stops.
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end], separator)) ++end;
    const std::string_view step = path.substr(pos, end - pos);
    if (step == "..") {
      if (!steps.empty() && steps.back() != "..") {
        steps.pop_back();
      } else if (root == 0) {
        steps.push_back(step);  // a relative path keeps what it cannot resolve
      }
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    pos = end + 1;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += separator;
    out.append(steps[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

namespace detail {

std::string absolute_path(std::string_view path, std::string_view current_dir, char separator) {
  const std::string sep(1, separator);
  if (root_length(path, separator) > 0) return normalise(path, separator);
  if (separator == '\\') {
    // "C:dir" on the current drive resolves against current_dir. On another drive it resolves
    // against that drive's root: "D:x" with current "C:\w" gives "D:" + "\" + "x" = "D:\x".
    if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {  // "C:dir"
      const std::string base =
          same_drive(path, current_dir) ? std::string(current_dir) : std::string(path.substr(0, 2));
      return normalise(base + sep + std::string(path.substr(2)), separator);
    }
    if (!path.empty() && is_separator(path[0], separator)) {  // "\dir": the current drive's root
      return normalise(std::string(drive_of(current_dir)) + std::string(path), separator);
    }
  }
  return normalise(std::string(current_dir) + sep + std::string(path), separator);
}

}  // namespace detail

LaunchDecision decide_launch(const std::vector<std::string>& argv, bool is_admin) {
  // The admin check comes first, so the markers never matter for an administrator.
  if (is_admin) return LaunchDecision::run;
  if (!argv.empty() && (argv.back() == "noadmin" || argv.back() == "asadmin")) {
    return LaunchDecision::run_without_rights;
  }
  return LaunchDecision::relaunch;
}

std::string build_relaunch_parameters(const std::vector<std::string>& argv,
                                      std::string_view current_dir) {
  // An empty argv yields the normalised current_dir as the program path.
  std::string parameters =
      detail::absolute_path(argv.empty() ? "" : argv.front(), current_dir, path_separator());
  for (std::size_t i = 1; i < argv.size(); ++i) {
    parameters += ' ';
    parameters += argv[i];
  }
  // With "asadmin" last, a relaunched instance that still lacks rights gets run_without_rights
  // from decide_launch instead of relaunching again.
  parameters += " asadmin";
  return parameters;
}

}  // namespace vyn::platform
