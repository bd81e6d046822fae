#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/settings_edit.h"

namespace vyn::tools {

// How an edit's outcome is told. Secrets show as ******** unless `show_secrets`.
struct ReportStyle {
  bool check_only = false;  // nothing was written: the changes are those an edit would make
  bool show_secrets = false;
};

// One line per value asked for: "changed: [dbStore] db_host" ("would change: ..." when only
// checking), then "unchanged: [DEFAULT] debug" for those stored already.
std::string change_lines(const EditResult& result, const ReportStyle& style);

// The changed lines before and after, as a unified diff shows them, under each section's header
// ("+[name]" for a section the edit creates):
//   [dbStore]
//   -db_host = sql01
//   +db_host = sql02
std::string change_diff(const std::vector<SettingChange>& changes, const ReportStyle& style);

// The changed keys' lines as the file holds them before and after the edit, each under its
// section's header, for a tool that shows the difference itself. Secrets are masked, and a
// changed one reads "******** (changed)" after, so that the change still shows.
struct ChangeSides {
  std::string before;
  std::string after;
};
ChangeSides change_sides(const std::vector<SettingChange>& changes);

// [{"section": ..., "key": ..., "before": ... or null, "after": ... or null (removed)}, ...]
nlohmann::ordered_json changes_json(const std::vector<SettingChange>& changes,
                                    const ReportStyle& style);

}  // namespace vyn::tools
