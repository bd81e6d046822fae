/*
 * Turns a JSON settings document into ordered section, key and text triples for `apply`, and
 * collects a refusal for each value that cannot be stored. The byte overload decodes the input
 * with json_input_text, parses it with an ordered JSON type so sections and keys keep their file
 * order, and then hands the object to the other overload. Each stage's failure is rethrown as
 * SettingsJsonError naming `source`. value_text converts or refuses single values, and
 * line_and_column places a parse error without quoting the text.
 */
#include "tools/settings_json.h"

#include <optional>

#include "tools/json_input.h"

namespace vyn::tools {
namespace {

using Json = nlohmann::ordered_json;

// The value as config.ini stores it, or nothing when JSON's type is refused (`refusal` says why).
std::optional<std::string> value_text(const Json& value, const std::string& section,
                                      const std::string& key, std::string& refusal) {
  // Strings pass through unchanged. Numbers become their JSON text through dump(), so 8080 gives
  // "8080" and 1.5 gives "1.5".
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return value.dump();
    // Booleans, null, arrays and objects are refused. The message names the key, the section and
    // the JSON type, never the value; an array reads "an array".
    default:
      refusal =
          service::quoted_name(key) + " in section " + service::quoted_name(section) +
          ": a value must be a string or a number, not " +
          (value.is_boolean()
               ? "a boolean (write the word the agent reads as a string: \"yes\", "
                 "\"no\", \"true\", \"false\", ...)"
               : std::string(value.is_null() ? "null" : std::string("an ") + value.type_name()));
      return std::nullopt;
  }
}

// Line and column (from 1) of a byte offset.
std::string line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

SettingsInput settings_input(const Json& settings) {
  // Only a top-level value that is no object is fatal. A section that is no object is refused and
  // the remaining sections are still read.
  if (!settings.is_object()) {
    throw service::SettingsError(
        "the settings must be a JSON object of sections, each an object of keys and values");
  }
  SettingsInput input;
  for (const auto& [section, keys] : settings.items()) {
    if (!keys.is_object()) {
      input.refused.push_back("section " + service::quoted_name(section) +
                              ": must be a JSON object of keys and values");
      continue;
    }
    for (const auto& [key, value] : keys.items()) {
      std::string refusal;
      // Refusals are gathered instead of thrown, so one run reports every bad value together.
      if (auto text = value_text(value, section, key, refusal)) {
        input.values.push_back({section, key, std::move(*text)});
      } else {
        input.refused.push_back(std::move(refusal));
      }
    }
  }
  return input;
}

SettingsInput settings_input(std::string_view bytes, const std::string& source) {
  std::string text;
  try {
    text = json_input_text(bytes);
  } catch (const std::runtime_error& error) {
    throw SettingsJsonError(source, error.what());
  }
  Json settings;
  try {
    // On failure the parser's byte position less one, held at 0 when it is 0 so it cannot wrap, is
    // turned into a line and column.
    settings = Json::parse(text);
  } catch (const Json::parse_error& error) {
    // The parser's own message quotes what it read last, which may be a secret.
    throw SettingsJsonError(
        source, "not valid JSON at " + line_and_column(text, error.byte == 0 ? 0 : error.byte - 1));
  }
  // Structural errors from the object overload are rewrapped so that they name `source` as well.
  try {
    return settings_input(settings);
  } catch (const service::SettingsError& error) {
    throw SettingsJsonError(source, error.what());
  }
}

}  // namespace vyn::tools
