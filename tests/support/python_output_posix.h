#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace vyn::test {

// What `python3 -c SCRIPT` writes to standard output (empty when it cannot run). The script is
// passed in single quotes, so it must hold none.
inline std::string python_output(const char* script) {
  const std::string command = "python3 -c '" + std::string(script) + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[65536];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
    output.append(buffer, got);
  }
  return output;
}

}  // namespace vyn::test
