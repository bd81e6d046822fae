#pragma once

#include <ctime>
#include <functional>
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

// A key asked to be removed.
struct UnwantedKey {
  std::string section;
  std::string key;
  friend bool operator==(const UnwantedKey&, const UnwantedKey&) = default;
};

// A value an edit stores or removes, or would.
struct SettingChange {
  std::string section;
  std::string key;                    // lower case
  std::optional<std::string> before;  // as stored; nothing when the section lacked the key
  std::string after;                  // as it is stored; empty when removed
  bool new_section = false;           // the edit creates the section
  bool secret = false;                // the value is secret before or after: never shown
  bool removed = false;               // the edit removes the key from the section
  friend bool operator==(const SettingChange&, const SettingChange&) = default;
};

// What an edit did (or would do) to a document.
struct EditResult {
  std::vector<SettingChange> changes;
  // The values asked for that were stored already, and the keys asked to be removed that the
  // section did not hold (value empty); sections resolved, keys in lower case.
  std::vector<WantedValue> unchanged;
};

// Values an administrator asks config.ini to hold. A value counts as stored when the section
// holds it itself exactly as the file would store it; only values that differ are written.
// Values the agent could not use are refused: one that does not expand (a lone '%', a
// reference to a missing key, a loop), and a setting of known kind (whole number, boolean, TCP
// port) whose value the agent could not convert, also where it inherits or refers to the
// changed value. Problems the file had before and that the edit does not touch stay its own.
// Also refused: the mask (********) as a secret's value, a new section whose name differs from
// an existing one only in letter case, a new agent section that lacks a key the agent requires,
// and the removal of a key that an agent section then lacks.
class SettingsEdit {
 public:
  // Without `create_sections`, a section that does not exist refuses the edit. A key to remove
  // that its section does not hold (or a section that does not exist) is unchanged.
  SettingsEdit(std::vector<WantedValue> wanted, bool create_sections,
               std::vector<UnwantedKey> unwanted = {});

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
  // The keys to remove, resolved as the values are.
  std::vector<UnwantedKey> resolved_removals(const service::IniDocument& document,
                                             const std::string& path) const;
  // Stores one value that differs from what the section holds.
  SettingChange store(service::IniDocument& document, const WantedValue& value) const;

  std::vector<WantedValue> wanted_;
  bool create_sections_;
  std::vector<UnwantedKey> unwanted_;
};

// How edit_settings_file goes about the file.
struct EditOptions {
  // Work out what the edit would change, meeting the same refusals, and write nothing at all.
  bool check_only = false;
  // A settings file that does not exist is made (its owner's alone) instead of refused.
  bool create = false;
  // Before a write that changes something, keep the file as it was beside it (backup_name).
  bool backup = false;
  // Values refused before the edit was made, one a line, each naming its file: nothing is
  // written, and they are named together with every value the edit itself refuses, in one
  // RefusedChangeError.
  std::vector<std::string> refused;
};

struct EditOutcome {
  EditResult result;
  bool written = false;
  // The copy of the file as it was before the write (EditOptions::backup), when one was made.
  std::optional<std::string> backup_file;
};

// The name of the copy kept of `path` before a write at `time` (local time, as the
// administrator reads it): "config.ini.20261218-031502.bak".
std::string backup_name(const std::string& path, const std::tm& time);

// Makes the edit on config.ini in one step under the writers' lock (update_settings_file),
// writing nothing when nothing changes. A missing file throws "PATH: the file does not exist"
// unless options.create. `now` gives the backup's time.
EditOutcome edit_settings_file(service::Config& config, const SettingsEdit& edit,
                               const EditOptions& options,
                               const std::function<std::tm()>& now = {});

}  // namespace vyn::tools
