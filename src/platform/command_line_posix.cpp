/*
 * Copies every argv entry unchanged, element 0 included.
 */
#include "platform/command_line.h"

namespace vyn::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace vyn::platform
