#include "service/save.h"

#include <mutex>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"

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

void write_settings_file(Config& config) {
  const std::lock_guard lock(config.document_lock());
  const std::string text = config.get_config_parser().write();
  // Never leave the agent a file it cannot read.
  IniDocument check;
  check.read(text, config.get_settings_file());
  platform::replace_file_content(config.get_settings_file(), platform::encode_system_text(text));
  config.reload();
}

void save_changes(Config& config, AgentModel& model) {
  const std::lock_guard lock(config.document_lock());
  IniDocument& document = config.get_config_parser();
  PendingChanges& changes = model.get_changes();
  const IniDocument document_before = document;
  const PendingChanges changes_before = changes;
  try {
    std::string section = model.section_id();
    if (!document.has_section(section)) throw MissingSectionError(section);
    if (const std::string* new_name = changes.find("name")) {
      const std::string name = *new_name;
      changes.erase("name");
      section = rename_section(document, section, name);
    }
    for (const auto& [key, value] : changes) document.set(section, key, value);
    write_settings_file(config);
    model.follow_section(section);
    model.reset_changes();
  } catch (...) {
    document = document_before;
    changes = changes_before;
    throw;
  }
}

}  // namespace vyn::service
