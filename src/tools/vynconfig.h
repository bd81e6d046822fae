#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vyn::tools {

// The headless tool over the settings and the agent's services, for scripts and remote shells.
// `args` excludes the program name. Results go to `out`, messages to `err`. Returns the exit
// status: 0 done, 1 failed (the reason on `err`), 2 the command line was wrong.
int run_vynconfig(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vyn::tools
