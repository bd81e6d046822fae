#pragma once

#include <functional>

#include "tools/command.h"

namespace vyn::tools {

// Runs a command. With --log it opens the program log (config_manager.log in the data folder)
// for the run and writes the command line and its outcome there. The line names the command and
// what it works on (section, key, service, file), never a value: `set` is logged with its section
// and key only. Without --log nothing is written anywhere.
int run_logged(const std::function<int(CommandContext&)>& command, CommandContext& context);

}  // namespace vyn::tools
