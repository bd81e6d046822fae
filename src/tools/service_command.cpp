/*
 * Runs the service subcommand for the agent or monitor service. run_service resolves the role with
 * role_of and the wait limit with wait_limit. It gives the controller an on_status callback that
 * prints each reported state or, under --json, gathers them for one final JSON line. Every path
 * ends in done (exit 0) or fail (exit 1, a message on the error stream, plus a failure object
 * under --json).
 */
#include <charconv>
#include <set>

#include "control/service.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/service_words.h"

namespace vyn::tools {
namespace {

constexpr const char* service_usage = "service status|start|stop|restart agent|monitor";

std::chrono::seconds wait_limit(const Arguments& args) {
  const auto text = args.value("--timeout");
  if (!text) return control::default_wait_limit;
  long long seconds = -1;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), seconds);
  // The whole text must parse: "10s" stops early at 's', "-5" parses but is negative, and an empty
  // value is a parse error; each becomes a UsageError.
  if (error != std::errc() || end != text->data() + text->size() || seconds < 0) {
    throw UsageError("--timeout takes a whole number of seconds, not '" + *text + "'");
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

std::string role_of(const std::string& word) {
  if (auto role = service_role(word)) return std::move(*role);
  throw UsageError("unknown service '" + word + "' (agent, monitor, " +
                   control::Service::windows_name("agent") + " or " +
                   control::Service::windows_name("monitor") + ")");
}

int run_service(CommandContext& context) {
  // The startup form is checked before expect, so it is not held to the two-word usage below.
  if (context.args.positional().size() > 1 && context.args.positional()[1] == "startup") {
    return run_service_startup(context);
  }
  const auto& words = context.args.expect(2, service_usage);
  const std::string& action = words[1];
  if (!std::set<std::string>{"status", "start", "stop", "restart"}.contains(action)) {
    throw UsageError("unknown service action '" + action + "'; usage: vynconfig " + service_usage);
  }
  const std::string role = role_of(words[2]);
  control::WaitOptions options;
  options.limit = wait_limit(context.args);
  // A state without a word (continuing, pausing, paused) prints as an empty line; under --json
  // the states make one result at the end.
  std::vector<std::string> states;
  // Under --json states are only collected, so nothing reaches standard output before done or fail
  // writes the final line.
  const auto print = [&](const std::optional<std::string>& status) {
    if (context.json) {
      states.push_back(status.value_or(""));
    } else {
      context.out << status.value_or("") << std::endl;
    }
  };
  options.on_status = print;

  // Standard output carries the states alone: the controller's diagnostic lines are messages.
  control::Service service(role, platform::make_service_manager_api([&](const std::string& line) {
                             context.err << line << std::endl;
                           }));
  // A service missing for a reason (a refusal, a service definition that cannot be read) is
  // reported with it; one that no service bears the name of has had its diagnostic line.
  const auto fail = [&](const std::string& message) {
    // The message always goes to the error stream; under --json a one-line failure object with the
    // settings path and service name follows on standard output.
    context.err << "vynconfig: " << message << "\n";
    if (context.json) {
      Json result = failure_object(message, context.location.settings_file);
      result["service"] = service.name();
      write_json_line(context.out, result);
    }
    return 1;
  };
  const auto unreachable = [&] {
    return fail("the service " + service.name() + " cannot be reached: " + *service.failure());
  };
  const auto done = [&](const std::optional<std::string>& status) {
    if (context.json) {
      Json result{{"path", context.location.settings_file},
                  {"service", service.name()},
                  {"action", action},
                  {"status", status.value_or("")}};
      if (action != "status") result["states"] = states;
      write_json_line(context.out, result);
    }
    return 0;
  };
  // Without --json the state is printed even when the service then proves unreachable; with --json
  // it appears only in done's result, which has no states list.
  if (action == "status") {
    const auto status = service.get_status();
    if (!context.json) print(status);
    if (service.failure()) return unreachable();
    return done(status);
  }
  // unreachable dereferences failure(), so it runs only after failure() holds a value.
  if (service.failure()) return unreachable();
  if (!service.exists()) return fail("the service " + service.name() + " is not installed");
  if (action == "start") {
    service.start_and_wait(options);
  } else if (action == "stop") {
    service.do_stop();
    service.wait_for_status(control::status_word::stopped, options);
  } else {
    service.do_restart(options);
  }
  // The final status is the last state reported during the wait, or empty if none came.
  return done(states.empty() ? std::nullopt : std::optional<std::string>(states.back()));
}

}  // namespace vyn::tools
