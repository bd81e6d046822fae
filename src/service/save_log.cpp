/*
 * Wraps save_changes with one program-log event per save. The summary of what is saved is built
 * from the model's pending changes before the save runs. Then either a success line, noting any
 * changes made elsewhere that were kept, or a failure line is logged, and a failure is rethrown as
 * caught.
 */
#include "service/save_log.h"

#include <exception>
#include <string>

#include "diagnostics/program_log.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/save.h"

namespace vyn::service {
namespace {

// Keys and the rename only: the values may be passwords.
std::string describe(const AgentModel& model) {
  std::string keys;
  std::string rename;
  for (const auto& [key, value] : model.get_changes()) {
    if (key == "name") {
      rename = "; section " + model.section_id() + " renamed to db" + value;
      continue;
    }
    keys += (keys.empty() ? "" : ", ") + key;
  }
  return (keys.empty() ? "no key changed" : "changed " + keys) + rename;
}

}  // namespace

void save_changes_logged(Config& config, AgentModel& model) {
  // Built before saving, since a save that succeeds clears the pending changes this reads.
  const std::string what = describe(model);
  SettingsFileUpdate update;
  try {
    update = save_changes(config, model);
  } catch (const std::exception& error) {
    diagnostics::log_error("saving " + config.get_settings_file() + " failed (" + what +
                           "): " + error.what());
    throw;
  }
  diagnostics::log_info("saved " + config.get_settings_file() + ": " + what +
                        (update.kept_changes_made_elsewhere
                             ? "; the file had been changed elsewhere since it was read, and "
                               "those changes were kept"
                             : ""));
}

}  // namespace vyn::service
