#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/service_manager_api.h"

namespace vyn::tools {

// Where the module finds the services it restarts (the system's service manager by default;
// tests hand in their own).
using ServiceManagerFactory =
    std::function<std::shared_ptr<platform::ServiceManagerApi>(platform::LineWriter)>;

// The Ansible module vyn_agent_config, as a binary module: `args` holds one word, the path of a
// JSON file with the module's arguments (settings, restart, path, and Ansible's own
// _ansible_check_mode, _ansible_diff, ...). Writes exactly one JSON object to `out`: changed,
// msg, changes, restarted, diff ({"before", "after"} when diff mode is on), warnings, or failed
// and msg. No secret's value is ever part of it. Returns 0, or 1 when it failed.
//
// The settings are stored as `vynconfig apply` stores them; the services that restart names
// (agent, monitor or both) restart when that changed something, as the window restarts them.
// Without settings the module only restarts them: a handler that tasks notify.
int run_ansible_module(const std::vector<std::string>& args, std::ostream& out,
                       const ServiceManagerFactory& service_manager = {});

}  // namespace vyn::tools
