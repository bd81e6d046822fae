#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/settings_edit.h"

namespace vyn::tools {

// The values of a JSON object {"section": {"key": "value", ...}, ...}, in its order. A value is
// a string, or a number taken as its decimal text; anything else throws
// service::SettingsError naming its section and key (and never quoting a value).
std::vector<WantedValue> wanted_values(const nlohmann::ordered_json& settings);

// A settings file for `apply` (not config.ini) that cannot be used; the message names it.
class SettingsJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The same from JSON text (UTF-8) read from `source`; text that is not JSON, or values as above,
// throw SettingsJsonError naming `source` (and the line and column), without quoting the text,
// which may hold a secret.
std::vector<WantedValue> wanted_values(std::string_view text, const std::string& source);

}  // namespace vyn::tools
