#pragma once

#include <string>
#include <vector>

namespace vyn::platform {

// The program's arguments as UTF-8, element 0 included. On Windows they come from the wide
// command line, since `argv` holds them in the ANSI code page; elsewhere `argv` as it is.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace vyn::platform
