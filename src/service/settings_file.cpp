#include "service/settings_file.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text_codec.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/settings_encoding.h"
#include "service/text.h"

namespace vyn::service {
namespace {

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
  if (keys == nullptr || written == nullptr)
    return "section " + quoted_name(name) + " would be lost";
  for (const auto& [key, value] : *keys) {
    const std::string* got = written->find(key);
    if (got == nullptr || *got != as_read_back(value)) {
      return "the value of " + quoted_name(key) + " in section " + quoted_name(name) +
             " would not read back as it stands (a continuation line that begins with '#' "
             "or ';', or blanks at the start or end of one of its lines)";
    }
  }
  if (written->size() != keys->size())
    return "section " + quoted_name(name) + " would read back other keys";
  return std::nullopt;
}

// Names the first section or key that `read_back` does not hold as `document` holds it.
std::optional<std::string> first_difference(const IniDocument& document,
                                            const IniDocument& read_back) {
  const std::vector<std::string> names = document.sections();
  const std::vector<std::string> written_names = read_back.sections();
  const auto lost =
      std::mismatch(names.begin(), names.end(), written_names.begin(), written_names.end()).first;
  if (lost != names.end())
    return "section " + quoted_name(*lost) + " would not read back as it stands";
  if (written_names.size() != names.size()) return "the sections would read back as others";
  auto difference =
      section_difference(document, read_back, std::string(IniDocument::default_section));
  for (auto name = names.begin(); !difference && name != names.end(); ++name) {
    difference = section_difference(document, read_back, *name);
  }
  return difference;
}

// The file as it is now, through the handle that is checked for a writer: nothing when it does
// not exist; SettingsError when it cannot be read or may not be written.
platform::FileToReplace read_now(const std::string& path) {
  try {
    return platform::read_file_to_replace(path, max_settings_file_bytes);
  } catch (const platform::FileError& error) {
    throw SettingsError(std::string(error.what()) + "; the file is left untouched",
                        SettingsError::Naming{path});
  }
}

// What the edit starts from: config's document while the file is what it read, else the file.
IniDocument current_document(const Config& config, const std::optional<std::string>& now,
                             SettingsFileUpdate& update) {
  const std::lock_guard lock(config.document_lock());
  if (config.was_read_from(now)) return config.get_config_parser();
  const std::string& path = config.get_settings_file();
  if (!now) {
    throw SettingsError(path,
                        "the file was removed after the settings were read; nothing is saved");
  }
  update.kept_changes_made_elsewhere = true;
  IniDocument document;
  try {
    document.read(decode_settings(*now, path), path);
  } catch (const SettingsError& error) {
    throw SettingsError(std::string(error.what()) +
                            " (the file changed after the settings were read, and no longer "
                            "reads); nothing is saved",
                        SettingsError::Naming{path});
  }
  return document;
}

}  // namespace

SettingsFileContent settings_file_content(const IniDocument& document, const std::string& path) {
  SettingsFileContent content{encode_settings(document, path), {}};
  // What the agent will read must be what the document holds, and never a file it cannot read.
  content.read_back.read(platform::decode_system_text(content.bytes), path);
  if (const auto difference = first_difference(document, content.read_back)) {
    throw RefusedChangeError(path + ": " + *difference + "; nothing is saved");
  }
  return content;
}

std::string stored_form(std::string_view value) {
  std::string lines;
  lines.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\r') {
      lines += value[i];
    } else {
      lines += '\n';
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    }
  }
  return std::string(as_read_back(lines));
}

SettingsFileUpdate update_settings_file(Config& config,
                                        const std::function<void(IniDocument&)>& edit,
                                        const platform::LockWait& wait) {
  const std::string& path = config.get_settings_file();
  // A pipe, a device or a stranger's file in the file's place is refused before a lock file is
  // made beside it.
  read_now(path);
  const platform::FileLock lock(path, wait);
  SettingsFileUpdate update;
  // What is read under the lock is the very file that the write replaces, or none is replaced.
  const platform::FileToReplace now = read_now(path);
  IniDocument document = current_document(config, now.content, update);
  try {
    if (edit) edit(document);
  } catch (const NothingToChange&) {
    update.written = false;
    return update;
  }
  SettingsFileContent content = settings_file_content(document, path);
  platform::ReplaceRules rules;
  rules.read = &now;
  platform::replace_file_content(path, content.bytes, rules);
  config.take_written(std::move(content.read_back), std::move(content.bytes));
  return update;
}

}  // namespace vyn::service
