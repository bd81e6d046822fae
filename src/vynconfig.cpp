#include <iostream>
#include <string>
#include <vector>

#include "tools/vynconfig.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vyn::tools::run_vynconfig(args, std::cout, std::cerr);
}
