#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyn::test {

// Full path of the helper program built beside the tests (probe/platform_probe.cpp).
std::string probe_path();

// Runs the probe with `arguments` through the system's shell and waits for it; true when it
// ended with status 0.
bool run_probe(const std::vector<std::string>& arguments);

// Waits (bounded) until `path` exists and returns its content, or nothing after `seconds`.
std::optional<std::string> wait_for_file(const std::string& path, int seconds = 30);

}  // namespace vyn::test
