// `vynconfig service startup ROLE [WORD]`: a service's start type, read or changed.
#include <memory>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/service.h"
#include "control/service_manager.h"
#include "platform/service_manager_api.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/service_words.h"

namespace vyn::tools {
namespace {

// Shown in the usage error when the word count is wrong.
constexpr const char* startup_usage =
    "service startup agent|monitor [boot|system|automatic|manual|disabled|auto|demand]";

}  // namespace

int run_service_startup(CommandContext& context) {
  const auto& words = context.args.positional();
  // The positional words are "service", "startup", the role and an optional start-type word, so
  // there must be 3 or 4.
  if (words.size() < 3 || words.size() > 4) {
    throw UsageError(std::string("usage: vynconfig ") + startup_usage);
  }
  const std::string role = role_of(words[2]);
  std::vector<std::string> lines;
  // Lines the service-manager layer reports are collected here and written to standard error only
  // when the service is not found.
  std::shared_ptr<platform::ServiceManagerApi> api = platform::make_service_manager_api(
      [&lines](const std::string& line) { lines.push_back(line); });
  std::optional<control::WService> service;
  try {
    // A missing service ends with status 1. Under --json a failure object naming the service's
    // Windows name is written to standard output as well.
    service.emplace(api, control::Service::windows_name(role));
  } catch (const control::ServiceNotFoundError&) {
    for (const std::string& line : lines) context.err << line << "\n";
    const std::string message =
        "the service " + control::Service::windows_name(role) + " is not installed";
    context.err << "vynconfig: " << message << "\n";
    if (context.json) {
      Json result = failure_object(message, context.location.settings_file);
      result["service"] = control::Service::windows_name(role);
      write_json_line(context.out, result);
    }
    return 1;
  }
  if (words.size() == 4) {
    try {
      // A word that start_type_word rejects becomes a usage error listing the accepted words and
      // their aliases.
      service->setstartup(start_type_word(words[3]));
    } catch (const control::StartupTypeError&) {
      throw UsageError("unknown start type '" + words[3] +
                       "' (boot, system, automatic or auto, manual or demand, disabled)");
    }
  }
  // After a change, what the system now holds.
  const std::string start_type = service->infostartup().value_or("");
  // Whether or not a change was made, the start type is read back; it is empty when infostartup
  // yields nothing.
  if (context.json) {
    write_json_line(context.out, {{"path", context.location.settings_file},
                                  {"service", control::Service::windows_name(role)},
                                  {"start_type", start_type}});
  } else {
    context.out << start_type << "\n";
  }
  return 0;
}

}  // namespace vyn::tools
