#include "service/save.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/settings_encoding.h"
#include "service/text.h"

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

// A value as it reads back from the write format, which drops the blanks before its first line
// and the blanks and empty lines after its last: all else must survive.
std::string_view as_read_back(std::string_view value) {
  value = text::rstrip(value);
  const std::size_t first_line_end = std::min(value.find('\n'), value.size());
  return value.substr(first_line_end - text::lstrip(value.substr(0, first_line_end)).size());
}

// Names the key of `name` that `read_back` does not hold as `document` holds it.
std::optional<std::string> section_difference(const IniDocument& document,
                                              const IniDocument& read_back,
                                              const std::string& name) {
  const IniDocument::Section* keys = document.own_keys(name);
  const IniDocument::Section* written = read_back.own_keys(name);
  if (keys == nullptr || written == nullptr) return "section '" + name + "' would be lost";
  for (const auto& [key, value] : *keys) {
    const std::string_view* got = written->find(key);
    if (got == nullptr || *got != as_read_back(value)) {
      return "the value of '" + std::string(key) + "' in section '" + name +
             "' would not read back as it stands (a continuation line that begins with '#' "
             "or ';', or blanks at the start or end of one of its lines)";
    }
  }
  if (written->size() != keys->size()) return "section '" + name + "' would read back other keys";
  return std::nullopt;
}

// Names the first section or key that `read_back` does not hold as `document` holds it.
std::optional<std::string> first_difference(const IniDocument& document,
                                            const IniDocument& read_back) {
  const std::vector<std::string> names = document.sections();
  const std::vector<std::string> written_names = read_back.sections();
  const auto lost = std::mismatch(names.begin(), names.end(), written_names.begin(),
                                  written_names.end()).first;
  if (lost != names.end()) return "section '" + *lost + "' would not read back as it stands";
  if (written_names.size() != names.size()) return "the sections would read back as others";
  auto difference =
      section_difference(document, read_back, std::string(IniDocument::default_section));
  for (auto name = names.begin(); !difference && name != names.end(); ++name) {
    difference = section_difference(document, read_back, *name);
  }
  return difference;
}

}  // namespace

void write_settings_file(Config& config) {
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();
  const std::string& path = config.get_settings_file();
  config.check_document_replaces_file();
  const std::string bytes = encode_settings(document, path);
  // What the agent will read must be what the document holds, and never a file it cannot read.
  IniDocument read_back;
  read_back.read(platform::decode_system_text(bytes), path);
  if (const auto difference = first_difference(document, read_back)) {
    throw RefusedChangeError(path + ": " + *difference + "; nothing is saved");
  }
  platform::replace_file_content(path, bytes);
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
