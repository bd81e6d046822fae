#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/config.h"
#include "service/ini_document.h"

namespace vyn::tools {

// The section name that stands for the first agent section, as the window finds it.
inline constexpr std::string_view first_agent_alias = "@agent";

// `name`, or for "@agent" the first agent section in file order; throws service::SettingsError
// when the file has none.
std::string resolve_section(const service::IniDocument& document, const std::string& name);

// A value asked for.
struct WantedValue {
  std::string section;
  std::string key;
  std::string value;
  friend bool operator==(const WantedValue&, const WantedValue&) = default;
};

// A value an edit stores, or would store.
struct SettingChange {
  std::string section;
  std::string key;                    // lower case
  std::optional<std::string> before;  // as stored; nothing when the section lacked the key
  std::string after;                  // as it is stored
  bool new_section = false;           // the edit creates the section
  bool secret = false;                // the value is secret before or after: never shown
  friend bool operator==(const SettingChange&, const SettingChange&) = default;
};

// What an edit did (or would do) to a document.
struct EditResult {
  std::vector<SettingChange> changes;
  // The values asked for that were stored already (sections resolved, keys in lower case).
  std::vector<WantedValue> unchanged;
};

// Values an administrator asks config.ini to hold. A value counts as stored when the section
// holds it itself exactly as the file would store it; only values that differ are written.
// Values the agent could not use are refused: one that does not expand (a lone '%', a
// reference to a missing key, a loop), and a setting of known kind (whole number, boolean, TCP
// port) whose value the agent could not convert, also where it inherits or refers to the
// changed value. Problems the file had before and that the edit does not touch stay its own.
class SettingsEdit {
 public:
  // Without `create_sections`, a section that does not exist refuses the edit.
  SettingsEdit(std::vector<WantedValue> wanted, bool create_sections);

  // Applies the edit to `document`. Nothing changes when every value is stored already. Throws
  // service::RefusedChangeError listing every refused value, one a line, each naming its
  // section and key and what is accepted (never quoting a secret), and each naming the file at
  // `path` when one is given; the document may then be half-changed, so callers edit a copy.
  EditResult apply(service::IniDocument& document, const std::string& path = {}) const;

 private:
  // The values asked for, the sections resolved, the keys in lower case, the values as the file
  // stores them; each place once.
  std::vector<WantedValue> resolved(const service::IniDocument& document,
                                    const std::string& path) const;
  // Stores one value that differs from what the section holds.
  SettingChange store(service::IniDocument& document, const WantedValue& value) const;

  std::vector<WantedValue> wanted_;
  bool create_sections_;
};

struct EditOutcome {
  EditResult result;
  bool written = false;
};

// Makes the edit on config.ini in one step under the writers' lock (update_settings_file),
// writing nothing when nothing changes. With `check_only` it works out what the edit would
// change, meeting the same refusals, and writes nothing at all. Values refused before the edit
// was made (`refused`, one a line) write nothing either: they are named together with every
// value the edit itself refuses, in one RefusedChangeError.
EditOutcome edit_settings_file(service::Config& config, const SettingsEdit& edit, bool check_only,
                               const std::vector<std::string>& refused = {});

}  // namespace vyn::tools
