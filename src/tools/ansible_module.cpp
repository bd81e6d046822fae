#include "tools/ansible_module.h"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "control/errors.h"
#include "control/restart_sequence.h"
#include "control/service.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "service/config.h"
#include "tools/change_report.h"
#include "tools/json_input.h"
#include "tools/settings_edit.h"
#include "tools/settings_json.h"

namespace vyn::tools {
namespace {

using Json = nlohmann::ordered_json;

// A refusal of the module's arguments or of the work they ask for.
class ModuleFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A restart that failed once it had begun: the service was acted on, so the task changed it.
class RestartFailure : public ModuleFailure {
 public:
  using ModuleFailure::ModuleFailure;
};

struct ModuleArguments {
  std::optional<Json> settings;      // none: only restart (or remove)
  std::vector<UnwantedKey> remove;   // keys to remove, from {"section": ["key", ...]}
  std::vector<std::string> restart;  // role words, in the window's order
  std::optional<std::string> path;
  bool create = false;
  bool backup = false;
  bool check_mode = false;
  bool diff_mode = false;
};

std::vector<UnwantedKey> keys_to_remove(const Json& value) {
  constexpr const char* shape =
      "remove must be an object of lists of keys, {\"section\": [\"key\"]}";
  if (!value.is_object()) throw ModuleFailure(shape);
  std::vector<UnwantedKey> keys;
  for (const auto& [section, names] : value.items()) {
    if (!names.is_array()) throw ModuleFailure(shape);
    for (const Json& key : names) {
      if (!key.is_string()) throw ModuleFailure(shape);
      keys.push_back({section, key.get<std::string>()});
    }
  }
  return keys;
}

bool flag(const std::string& name, const Json& value) {
  if (!value.is_boolean()) throw ModuleFailure(name + " must be a boolean");
  return value.get<bool>();
}

std::vector<std::string> restart_roles(const std::string& word) {
  if (word == "none") return {};
  if (word == "agent" || word == "monitor") return {word};
  if (word == "both") return {"agent", "monitor"};
  throw ModuleFailure("restart must be none, agent, monitor or both, not '" + word + "'");
}

ModuleArguments read_arguments(const std::vector<std::string>& args) {
  if (args.size() != 1) throw ModuleFailure("usage: vyn_agent_config ARGUMENTS_FILE");
  const auto bytes = platform::read_file(args[0]);
  if (!bytes) throw ModuleFailure(args[0] + ": the arguments file cannot be read");
  Json json;
  try {
    json = Json::parse(json_input_text(*bytes));
  } catch (const Json::parse_error&) {
    // The parser's message quotes what it read, which may be a secret.
    throw ModuleFailure(args[0] + ": the arguments are not valid JSON");
  } catch (const std::runtime_error& error) {
    throw ModuleFailure(args[0] + ": " + error.what());
  }
  if (!json.is_object()) throw ModuleFailure(args[0] + ": the arguments are not a JSON object");
  ModuleArguments arguments;
  for (const auto& [name, value] : json.items()) {
    if (name == "settings") {
      arguments.settings = value;
    } else if (name == "remove") {
      arguments.remove = keys_to_remove(value);
    } else if (name == "create") {
      arguments.create = flag(name, value);
    } else if (name == "backup") {
      arguments.backup = flag(name, value);
    } else if (name == "restart" && value.is_string()) {
      arguments.restart = restart_roles(value.get<std::string>());
    } else if (name == "path" && (value.is_string() || value.is_null())) {
      // As Ansible's path type: ~, $NAME (and %NAME% on Windows) expanded.
      if (value.is_string()) arguments.path = platform::expand_user_path(value.get<std::string>());
    } else if (name == "_ansible_check_mode") {
      arguments.check_mode = value.is_boolean() && value.get<bool>();
    } else if (name == "_ansible_diff") {
      arguments.diff_mode = value.is_boolean() && value.get<bool>();
    } else if (name.starts_with("_ansible_")) {
      // Ansible's own (verbosity, no_log, ...): nothing for this module to do.
    } else if (name == "restart" || name == "path") {
      throw ModuleFailure(name + " must be a string");
    } else {
      throw ModuleFailure("unsupported parameter '" + name +
                          "' (the module takes settings, remove, restart, path, create and "
                          "backup)");
    }
  }
  if (!arguments.settings && arguments.remove.empty() && arguments.restart.empty()) {
    throw ModuleFailure(
        "missing required argument: settings (or remove, or restart alone, to restart the "
        "services)");
  }
  return arguments;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator = ", ") {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// Restarts the services in turn as the window does (in check mode only finds them); a failure
// ends the list. Returns the names of the services restarted (or that would be); a service that
// is not installed is left alone with one warning that names it and the host.
std::vector<std::string> restart_services(const std::vector<std::string>& roles,
                                          const ServiceManagerFactory& service_manager,
                                          bool check_mode, std::vector<std::string>& warnings) {
  std::vector<std::string> restarted;
  const control::RestartSequence sequence{
      {}, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
  for (const std::string& role : roles) {
    // The controller's diagnostic line on a missing service says what the warning says; standard
    // output carries the result alone.
    const platform::LineWriter note = [](const std::string&) {};
    control::Service service(role, service_manager ? service_manager(note)
                                                   : std::shared_ptr<platform::ServiceManagerApi>(
                                                         platform::make_service_manager_api(note)));
    if (service.failure()) {
      throw ModuleFailure("the service " + service.name() + " cannot be reached on " +
                          platform::host_name() + ": " + *service.failure());
    }
    if (!service.exists()) {
      warnings.push_back("the service " + service.name() + " is not installed on " +
                         platform::host_name() + "; not restarted");
      continue;
    }
    if (check_mode) {
      restarted.push_back(service.name());
      continue;
    }
    try {
      sequence.run(service);
    } catch (const control::RestartRefusedError& error) {
      throw ModuleFailure(error.what());  // nothing was done
    } catch (const std::exception& error) {
      throw RestartFailure("the restart of " + service.name() + " failed: " + error.what());
    }
    restarted.push_back(service.name());
  }
  return restarted;
}

// Stores the settings and removes the keys (or, in check mode, works out what would change):
// fills changed, changes, backup_file and diff in `result`, and returns what was done in words.
std::string store_settings(const ModuleArguments& arguments, Json& result) {
  if (arguments.path) {
    // Said as what it is: the lock file beside config.ini would be the first thing to fail.
    const std::string folder = platform::parent_path(*arguments.path);
    if (!folder.empty() && !platform::path_exists(folder)) {
      throw ModuleFailure(*arguments.path + ": the folder " + folder + " does not exist");
    }
  }
  service::Config config(arguments.path ? service::ConfigLocation::for_file(*arguments.path)
                                        : service::ConfigLocation::system());
  SettingsInput input = arguments.settings ? settings_input(*arguments.settings) : SettingsInput{};
  const SettingsEdit edit(std::move(input.values), true, arguments.remove);
  const EditOutcome outcome = edit_settings_file(
      config, edit,
      {arguments.check_mode, arguments.create, arguments.backup, std::move(input.refused)});
  const auto& changes = outcome.result.changes;
  result["changed"] = !changes.empty();
  result["changes"] = changes_json(changes, {});
  if (outcome.backup_file) result["backup_file"] = *outcome.backup_file;
  if (arguments.diff_mode) {
    const ChangeSides sides = change_sides(changes);
    result["diff"] = {{"before_header", config.get_settings_file()},
                      {"after_header", config.get_settings_file()},
                      {"before", sides.before},
                      {"after", sides.after}};
  }
  if (changes.empty()) return "every value asked for is stored already";
  std::vector<std::string> places;
  for (const SettingChange& change : changes) {
    places.push_back("[" + change.section + "] " + change.key);
  }
  return (arguments.check_mode ? "would change " : "changed ") + joined(places);
}

// Fills `result` as it goes, so that a failure after the write still tells what was changed.
void run_module(const ModuleArguments& arguments, const ServiceManagerFactory& service_manager,
                Json& result) {
  std::vector<std::string> done;
  // Without settings the task is a restart (a handler's).
  bool changed = true;
  const bool edits = arguments.settings || !arguments.remove.empty();
  if (edits) {
    done.push_back(store_settings(arguments, result));
    changed = result["changed"].get<bool>();
  }
  std::vector<std::string> warnings;
  std::vector<std::string> restarted;
  if (changed && !arguments.restart.empty()) {
    try {
      restarted =
          restart_services(arguments.restart, service_manager, arguments.check_mode, warnings);
    } catch (const RestartFailure&) {
      result["changed"] = true;
      throw;
    }
    if (!restarted.empty()) {
      done.push_back((arguments.check_mode ? "would restart " : "restarted ") + joined(restarted));
    }
  }
  if (!edits) result["changed"] = !restarted.empty();
  // In check mode nothing is restarted: the services that would be are in the message.
  result["restarted"] = arguments.check_mode ? std::vector<std::string>() : restarted;
  result["msg"] =
      done.empty() ? std::string("no service to restart is installed") : joined(done, "; ");
  if (!warnings.empty()) result["warnings"] = warnings;
}

}  // namespace

int run_ansible_module(const std::vector<std::string>& args, std::ostream& out,
                       const ServiceManagerFactory& service_manager) {
  Json result = Json::object();
  int status = 0;
  try {
    run_module(read_arguments(args), service_manager, result);
  } catch (const std::exception& error) {
    // Settings already written stay changed: the result says so beside the failure.
    result["failed"] = true;
    result["msg"] = error.what();
    if (!result.contains("changed")) result["changed"] = false;
    status = 1;
  }
  out << result.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out.flush();
  return status;
}

}  // namespace vyn::tools
