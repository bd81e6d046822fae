#include <charconv>
#include <set>

#include "control/service.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

constexpr const char* service_usage = "service status|start|stop|restart agent|monitor";

std::chrono::seconds wait_limit(const Arguments& args) {
  const auto text = args.value("--timeout");
  if (!text) return control::default_wait_limit;
  long long seconds = -1;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  if (error != std::errc() || end != text->data() + text->size() || seconds < 0) {
    throw UsageError("--timeout takes a whole number of seconds, not '" + *text + "'");
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

int run_service(CommandContext& context) {
  if (context.args.positional().size() > 1 && context.args.positional()[1] == "startup") {
    return run_service_startup(context);
  }
  const auto& words = context.args.expect(2, service_usage);
  const std::string& action = words[1];
  const std::string& role = words[2];
  if (!std::set<std::string>{"status", "start", "stop", "restart"}.contains(action)) {
    throw UsageError("unknown service action '" + action + "'; usage: vynconfig " + service_usage);
  }
  if (role != "agent" && role != "monitor") {
    throw UsageError("unknown service '" + role + "' (agent or monitor)");
  }
  control::WaitOptions options;
  options.limit = wait_limit(context.args);
  // A state without a word (continuing, pausing, paused) prints as an empty line.
  const auto print = [&](const std::optional<std::string>& status) {
    context.out << status.value_or("") << std::endl;
  };
  options.on_status = print;

  // Standard output carries the states alone: the controller's diagnostic lines are messages.
  control::Service service(role, platform::make_service_manager_api([&](const std::string& line) {
                             context.err << line << std::endl;
                           }));
  // A service missing for a reason (a refusal, a service definition that cannot be read) is
  // reported with it; one that no service bears the name of has had its diagnostic line.
  const auto unreachable = [&] {
    context.err << "vynconfig: the service " << service.name()
                << " cannot be reached: " << *service.failure() << "\n";
    return 1;
  };
  if (action == "status") {
    print(service.get_status());
    return service.failure() ? unreachable() : 0;
  }
  if (service.failure()) return unreachable();
  if (!service.exists()) {
    context.err << "vynconfig: the service " << service.name() << " is not installed\n";
    return 1;
  }
  if (action == "start") {
    service.start_and_wait(options);
  } else if (action == "stop") {
    service.do_stop();
    service.wait_for_status(control::status_word::stopped, options);
  } else {
    service.do_restart(options);
  }
  return 0;
}

}  // namespace vyn::tools
