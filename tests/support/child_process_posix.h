#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vyn::test {

// How a child process ended, and what it wrote.
struct ChildRun {
  int status = -1;         // the exit status, or -1 when it did not exit normally
  bool timed_out = false;  // still running at the deadline: it was killed
  std::string out;
  std::string err;
};

// Runs the program argv[0] with its arguments and gives back its exit status and outputs. A
// child that runs past `timeout` is killed: a test of something that must not hang never does.
ChildRun run_program(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs `body` in a forked child (its result is the exit status; what it puts in `output` is
// the standard output), killed like run_program's past `timeout`.
ChildRun run_forked(const std::function<int(std::string& output)>& body,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace vyn::test
