#pragma once

#include <chrono>
#include <vector>

#include "control/task.h"

namespace vyn::test {

// A task loop whose clock moves only when it sleeps, and which records each sleep.
struct VirtualLoop {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::steady_clock::duration> sleeps;
  control::TaskLoop loop{[this] { return now; },
                         [this](std::chrono::steady_clock::duration d) {
                           sleeps.push_back(d);
                           now += d;
                         }};
};

}  // namespace vyn::test
