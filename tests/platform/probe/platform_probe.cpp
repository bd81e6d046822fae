// Helper program for the platform tests, run as a second process:
//   platform_probe check <name> <out>        writes "running" or "first" for the instance name
//   platform_probe hold <name> <ready> <stop> holds the name, writes <ready>, ends once <stop>
//                                             exists
//   platform_probe args <out> <arguments...> writes its arguments, one a line
//   platform_probe trylock <file> <out>      writes "locked", or "busy" when another holder has
//                                             the file's lock
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/single_instance.h"

namespace {

using vyn::platform::replace_file_content;

int hold(const std::string& name, const std::string& ready, const std::string& stop) {
  const vyn::platform::SingleInstance instance(name);
  if (instance.already_running()) return 3;
  replace_file_content(ready, "ready");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!vyn::platform::read_file(stop)) {
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = vyn::platform::command_line_arguments(argc, argv);
  if (args.size() == 4 && args[1] == "check") {
    const vyn::platform::SingleInstance instance(args[2]);
    replace_file_content(args[3], instance.already_running() ? "running" : "first");
    return 0;
  }
  if (args.size() == 4 && args[1] == "trylock") {
    std::string outcome = "locked";
    try {
      const vyn::platform::FileLock lock(args[2], {.bound = std::chrono::milliseconds(0)});
    } catch (const vyn::platform::FileLockTimeout&) {
      outcome = "busy";
    }
    replace_file_content(args[3], outcome);
    return 0;
  }
  if (args.size() == 5 && args[1] == "hold") return hold(args[2], args[3], args[4]);
  if (args.size() >= 3 && args[1] == "args") {
    std::string lines;
    for (std::size_t i = 3; i < args.size(); ++i) lines += args[i] + "\n";
    replace_file_content(args[2], lines);
    return 0;
  }
  return 2;
}
