#include <iostream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tools/vynconfig.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = vyn::platform::command_line_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  return vyn::tools::run_vynconfig(args, std::cout, std::cerr);
}
