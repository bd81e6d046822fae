#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/agent_model.h"
#include "service/ini_document.h"

namespace vyn::service {

class Config;

// A pending value of the form that a save would refuse.
struct FieldProblem {
  std::string key;  // the field's key (lower case), or another key the change breaks
  // Why, worded to follow the field's label: "must be a whole number (...)". Quotes nothing of
  // the value.
  std::string reason;
  // The same, naming the section and key instead of a label.
  std::string summary;
};

// Checks the form's pending changes to `section` as `vynconfig set` checks a value it is given
// (find_change_problems: whole numbers, references, the mask for a secret), and that the system
// code page holds each, on a copy of `document`: nothing changes. The rename ("name") is the save's
// own affair and not checked here.
std::vector<FieldProblem> check_pending_changes(const IniDocument& document,
                                                const std::string& section,
                                                const PendingChanges& changes);

// When a value of the agent section `section` among `keys` (or one it inherits from DEFAULT)
// cannot be used, the start-up box's words for it: the file, the line, the section and key and
// what is wrong, and the `vynconfig set` line that mends it. Nothing when they all can.
std::optional<std::string> unusable_value_text(const Config& config, const std::string& section,
                                               const std::vector<std::string_view>& keys);

}  // namespace vyn::service
