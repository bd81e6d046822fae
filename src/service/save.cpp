#include "service/save.h"

#include <string>

#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/ini_document.h"

namespace vyn::service {
namespace {

// Moves the section's own keys to "db" + new_name; keys DEFAULT also holds stay behind, so the
// new section inherits DEFAULT's values for them.
std::string rename_section(IniDocument& document, const std::string& section,
                           const std::string& new_name) {
  const std::string target = std::string(settings::agent_section_prefix) + new_name;
  document.add_section(target);
  const IniDocument::Section* own = document.own_keys(section);
  if (own == nullptr) throw MissingSectionError(section);
  const IniDocument::Section& defaults = *document.own_keys(IniDocument::default_section);
  for (const auto& [key, raw] : *own) {
    if (defaults.contains(key)) continue;
    document.set(target, key, document.get(section, key));
  }
  document.remove_section(section);
  return target;
}

}  // namespace

SettingsFileUpdate save_changes(Config& config, AgentModel& model, const platform::LockWait& wait) {
  const PendingChanges& changes = model.get_changes();
  std::string section = model.section_id();
  const SettingsFileUpdate update = update_settings_file(
      config,
      [&](IniDocument& document) {
        if (!document.has_section(section)) throw MissingSectionError(section);
        if (const std::string* new_name = changes.find("name")) {
          section = rename_section(document, section, *new_name);
        }
        for (const auto& [key, value] : changes) {
          if (key != "name") document.set(section, key, value);
        }
      },
      wait);
  model.follow_section(section);
  model.reset_changes();
  return update;
}

}  // namespace vyn::service
