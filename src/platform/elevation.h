#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace vyn::platform {

// What the launcher does about administrator rights.
enum class LaunchDecision {
  run,                 // an administrator: go on
  run_without_rights,  // "noadmin" or "asadmin" is the last argument: go on unelevated
  relaunch,            // start the program again elevated and end this instance
};

// Only the last element of argv counts (argv[0] when there are no arguments); the markers
// "noadmin" and "asadmin" match exactly, letter case included.
LaunchDecision decide_launch(const std::vector<std::string>& argv, bool is_admin);

// The parameter string of the elevated relaunch: argv[0] made absolute against `current_dir`
// and normalised, every further argument, and "asadmin", joined with single blanks, unquoted.
std::string build_relaunch_parameters(const std::vector<std::string>& argv,
                                      std::string_view current_dir);

// True when the process runs with administrator rights (root elsewhere).
bool is_user_admin();

struct RelaunchResult {
  bool started = false;
  std::string error;  // why not, when not started
};

// Starts `executable` elevated with `parameters`, without waiting for it.
RelaunchResult relaunch_elevated(const std::string& executable, const std::string& parameters);

namespace detail {
// `path` made absolute against `current_dir` and normalised ("." and ".." steps resolved, doubled
// separators folded), for paths whose separator is `separator`. With '\\', '/' separates too,
// and drive ("C:\\") and UNC ("\\\\server\\share") prefixes are kept.
std::string absolute_path(std::string_view path, std::string_view current_dir, char separator);
}  // namespace detail

}  // namespace vyn::platform
