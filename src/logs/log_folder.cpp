#include "logs/log_folder.h"

#include "diagnostics/program_log.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

// Rotated copies are numbered from 1 without gaps; looked for up to this many.
constexpr int most_rotations = 99;

bool listed(const std::string& path) {
  return !platform::is_symbolic_link(path) &&
         platform::path_state(path).problem != platform::FileProblem::missing;
}

}  // namespace

std::vector<LogChoice> logs_in_folder(const std::string& folder, const std::string& log_name) {
  std::vector<LogChoice> choices;
  const auto add = [&](const std::string& name) {
    const std::string path = platform::join_path(folder, name);
    if (!listed(path)) return false;
    choices.push_back({name, path});
    return true;
  };
  const std::string own = log_name + ".log";
  choices.push_back({own, platform::join_path(folder, own)});
  for (int n = 1; n <= most_rotations && add(own + "." + std::to_string(n)); ++n) {
  }
  // config_manager.log rotates as config_manager.1.log, ...
  const std::string program = diagnostics::program_log_name;
  const std::string stem = program.substr(0, program.size() - 4);
  if (own != program) add(program);
  for (int n = 1; n <= most_rotations && add(stem + "." + std::to_string(n) + ".log"); ++n) {
  }
  return choices;
}

LogFile::Opened open_unlinked(const std::string& path, MeasureFactory measure) {
  const auto refused = [] {
    return LogFile::Opened{nullptr, platform::FileProblem::other,
                           "it is a symbolic link, which is not followed"};
  };
  if (platform::is_symbolic_link(path)) return refused();
  LogFile::Opened opened = LogFile::open(path, std::move(measure));
  if (!opened.log) return opened;
  // Replaced by a link between the look and the opening: what was opened is not the file that
  // stands under the name.
  const platform::PathState now = platform::path_state(path);
  if (platform::is_symbolic_link(path) || now.problem != platform::FileProblem::none ||
      now.state.identity != opened.log->file()->state().identity) {
    return refused();
  }
  return opened;
}

}  // namespace vyn::logs
