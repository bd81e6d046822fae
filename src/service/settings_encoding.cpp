#include "service/settings_encoding.h"

#include <optional>
#include <string_view>

#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "service/errors.h"

namespace vyn::service {
namespace {

// The codec's complaint about `text`, or nothing when the code page holds all of it.
std::optional<platform::TextCodecError> encoding_error(std::string_view text) {
  try {
    platform::encode_system_text(text);
    return std::nullopt;
  } catch (const platform::TextCodecError& error) {
    return error;
  }
}

std::size_t characters_before(std::string_view text, std::size_t offset) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < offset && pos < text.size(); ++count) {
    const std::size_t length = platform::utf8::sequence_length(text, pos);
    pos += length == 0 ? 1 : length;
  }
  return count;
}

// Which name or value of one section the code page cannot hold.
std::optional<std::string> unwritable_in_section(const IniDocument& document,
                                                 std::string_view section) {
  const std::string where = "section " + quoted_name(section);
  if (const auto error = encoding_error(section))
    return "the name of " + where + ": " + error->what();
  const IniDocument::Section* keys = document.own_keys(section);
  if (keys == nullptr) return std::nullopt;
  for (const auto& [key, value] : *keys) {
    const std::string name = quoted_name(key) + " in " + where;
    if (const auto error = encoding_error(key)) return "the key " + name + ": " + error->what();
    if (const auto error = encoding_error(value)) {
      return "the value of " + name + " cannot be written in code page " +
             std::to_string(platform::system_code_page()) +
             " as the agent reads it (its character " +
             std::to_string(characters_before(value, error->offset()) + 1) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace

std::string encode_settings(const IniDocument& document, const std::string& path) {
  const std::string text = document.write();
  try {
    return platform::encode_system_text(text);
  } catch (const platform::TextCodecError&) {
    std::optional<std::string> culprit =
        unwritable_in_section(document, IniDocument::default_section);
    for (const std::string& section : document.sections()) {
      if (culprit) break;
      culprit = unwritable_in_section(document, section);
    }
    // Each part alone fits, so the whole cannot fail; were it to, the codec's offset would be
    // one in the written text, which names no place in the file.
    throw RefusedChangeError(path + ": " +
                             culprit.value_or("the settings cannot be written in code page " +
                                              std::to_string(platform::system_code_page()) +
                                              " as the agent reads them") +
                             "; nothing is saved");
  }
}

}  // namespace vyn::service
