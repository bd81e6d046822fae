#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vyn::tools {

// The headless tool over the settings and the agent's services, for scripts and remote shells.
// `args` excludes the program name. Results go to `out`, messages to `err`. Returns the exit
// status: 0 done, 1 failed (the reason on `err`), 2 the command line was wrong. `json_results`
// is called before anything is written when the results are JSON (which is always UTF-8).
int run_vynconfig(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::function<void()>& json_results = {});

}  // namespace vyn::tools
