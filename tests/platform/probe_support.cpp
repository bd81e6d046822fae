/*
 * Locates the probe helper beside the running test binary, runs it through the shell and polls for
 * the files it writes. A test calls run_probe to make a second process act, then wait_for_file to
 * read the probe's answer.
 */
#include "probe_support.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/environment.h"
#include "platform/files.h"

namespace vyn::test {

using namespace vyn::platform;

std::string probe_path() { return join_path(parent_path(executable_path()), VYN_PROBE_NAME); }

bool run_probe(const std::vector<std::string>& arguments) {
  std::string command = "\"" + probe_path() + "\"";
  // Each part is quoted so that paths and arguments holding spaces reach the probe whole.
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  // cmd.exe strips the outermost quotes of a command holding more than two.
  if (path_separator() == '\\') command = "\"" + command + "\"";
  return std::system(command.c_str()) == 0;
}

std::optional<std::string> wait_for_file(const std::string& path, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto content = read_file(path)) return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace vyn::test
