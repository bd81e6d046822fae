#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "service/errors.h"
#include "tools/settings_edit.h"

namespace vyn::tools {

// The values of a JSON object {"section": {"key": "value", ...}, ...}, in its order. A value is
// a string, or a number taken as its decimal text; each other value (and a section that is no
// object) is refused, naming its section and key and its JSON type (never quoting a value).
struct SettingsInput {
  std::vector<WantedValue> values;
  std::vector<std::string> refused;
};
SettingsInput settings_input(const nlohmann::ordered_json& settings);

// A settings file for `apply` (not config.ini) that cannot be used; the message names it.
class SettingsJsonError : public service::SettingsError {
 public:
  SettingsJsonError(const std::string& source, const std::string& problem)
      : service::SettingsError(source, problem) {}
};

// The same from the bytes of a JSON file (UTF-8, or UTF-16 with its byte-order mark) read from
// `source`; text that is not JSON, or in another encoding, throws SettingsJsonError naming
// `source` (and the line and column), without quoting the text, which may hold a secret.
SettingsInput settings_input(std::string_view bytes, const std::string& source);

}  // namespace vyn::tools
