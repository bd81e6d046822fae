#pragma once

#include <string>
#include <vector>

#include "logs/log_file.h"

namespace vyn::logs {

// One log a log window can show: its file name and its path.
struct LogChoice {
  std::string name;
  std::string path;
};

// The logs of the data folder a window for `log_name` ("agent") offers: its own log first
// (agent.log, listed even while it is missing), its rotated copies newest first as the agent's
// rotation names them (agent.log.1, agent.log.2, ...), then the configuration manager's own log
// and its rotations (config_manager.log, config_manager.1.log, ...). A symbolic link is not
// listed.
std::vector<LogChoice> logs_in_folder(const std::string& folder, const std::string& log_name);

// Opens a log as LogFile::open does, but never through a symbolic link: the path must name the
// file itself, and still name the same file once it is open.
LogFile::Opened open_unlinked(const std::string& path, MeasureFactory measure = {});

}  // namespace vyn::logs
