#pragma once

#include <functional>

#include "tools/command.h"

namespace vyn::tools {

// Runs a command. With --log it opens the program log (config_manager.log in the data folder)
// for the run and writes the command line and its outcome there; a value that `set` stores
// under a secret key is written as ********. Without --log nothing is written anywhere.
int run_logged(const std::function<int(CommandContext&)>& command, CommandContext& context);

}  // namespace vyn::tools
