// `vynconfig service startup ROLE [WORD]`: a service's start type, read or changed.
#include <memory>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/service.h"
#include "control/service_manager.h"
#include "platform/service_manager_api.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

constexpr const char* startup_usage =
    "service startup agent|monitor [boot|system|automatic|manual|disabled]";

}  // namespace

int run_service_startup(CommandContext& context) {
  const auto& words = context.args.positional();
  if (words.size() < 3 || words.size() > 4) {
    throw UsageError(std::string("usage: vynconfig ") + startup_usage);
  }
  const std::string& role = words[2];
  if (role != "agent" && role != "monitor") {
    throw UsageError("unknown service '" + role + "' (agent or monitor)");
  }
  std::vector<std::string> lines;
  std::shared_ptr<platform::ServiceManagerApi> api = platform::make_service_manager_api(
      [&lines](const std::string& line) { lines.push_back(line); });
  std::optional<control::WService> service;
  try {
    service.emplace(api, control::Service::windows_name(role));
  } catch (const control::ServiceNotFoundError&) {
    for (const std::string& line : lines) context.err << line << "\n";
    context.err << "vynconfig: the service " << control::Service::windows_name(role)
                << " is not installed\n";
    return 1;
  }
  if (words.size() == 4) {
    try {
      service->setstartup(words[3]);
    } catch (const control::StartupTypeError& error) {
      throw UsageError(error.what());
    }
  }
  // After a change, what the system now holds.
  context.out << service->infostartup().value_or("") << "\n";
  return 0;
}

}  // namespace vyn::tools
