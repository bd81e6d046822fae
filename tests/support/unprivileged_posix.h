#pragma once

#include <functional>
#include <string>

namespace vyn::test {

struct ChildOutcome {
  int status;          // the body's result, or -1 when the child did not end normally
  std::string output;  // what the body wrote to its output
};

// Runs `body` in a forked child as the user nobody when the tests run as root (root reads and
// writes past every file mode) and gives back its result and what it wrote.
ChildOutcome run_as_unprivileged_user(const std::function<int(std::string& output)>& body);

}  // namespace vyn::test
