/*
 * Implements three settings commands. check reads the raw file through file_problems and collects
 * every unreadable line, every missing agent key and every unusable value with its line. It prints
 * them as "path:line: text" lines or as one JSON object, and returns 1 when there is any problem.
 * get and dump read through a Config that must have read the file, and hold its document lock
 * while they read the parsed document. Both mask secret values unless context.show_secrets is set.
 */
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "service/config.h"
#include "service/conversion.h"
#include "service/errors.h"
#include "service/ini_lines.h"
#include "service/secrets.h"
#include "service/text.h"
#include "service/value_check.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/settings_edit.h"

namespace vyn::tools {
namespace {

using service::Config;
using service::IniDocument;

// One thing `check` finds, at its line of the file (from 1) when it has one.
struct FileProblem {
  // Empty for problems that belong to no single line, such as a missing agent section or a missing
  // required key.
  std::optional<std::size_t> line;
  std::string text;
};

// The line (from 1) each value of the text was last written on, by section and key.
class ValueLineIndex {
 public:
  // value_lines counts lines from 0, so 1 is added: a first_line of 4 is stored as 5. A key that
  // appears twice keeps the line of the later entry, because each assignment overwrites the map
  // entry.
  explicit ValueLineIndex(std::string_view text) {
    for (const service::ValueLines& value : service::value_lines(text)) {
      lines_[{value.section, value.key}] = value.first_line + 1;
    }
  }
  // A value a section inherits is found on DEFAULT's line.
  std::optional<std::size_t> find(const std::string& section, const std::string& key) const {
    // The section's own entry is looked up before DEFAULT's, so a value a section sets itself is
    // located at its own line.
    for (const std::string& where : {section, std::string(IniDocument::default_section)}) {
      if (const auto it = lines_.find({where, key}); it != lines_.end()) return it->second;
    }
    return std::nullopt;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::size_t> lines_;
};

// What the agent would meet in the file: every line it cannot read (the reader goes on past
// each as far as it can), an agent section lacking a key it requires, and every value it could
// not use (one that does not expand, a number, boolean or port it cannot read), in every
// section, each value problem at its line.
std::vector<FileProblem> file_problems(const std::string& path) {
  std::optional<std::string> bytes;
  try {
    // A file that cannot be read becomes a SettingsError naming the path, and a missing file
    // becomes "the file does not exist". run_check prints either one and returns 1, or rethrows it
    // in JSON mode.
    bytes = service::read_settings_bytes(path);
  } catch (const platform::FileError& error) {
    throw service::SettingsError(error.what(), service::SettingsError::Naming{path});
  }
  if (!bytes) throw service::SettingsError(path, "the file does not exist");
  const std::string text = service::decode_settings(std::move(*bytes), path);
  IniDocument document;
  std::vector<FileProblem> problems;
  // read_past_errors goes on past each bad line and returns every error, so one check lists every
  // format problem instead of only the first.
  for (const service::IniFormatError& error : document.read_past_errors(text, path)) {
    problems.push_back({error.line(), error.problem()});
  }
  std::vector<std::string> sections;
  for (const auto& [name, keys] : document.sections_with_keys()) {
    if (Config::is_agent_section(name)) sections.emplace_back(name);
  }
  if (sections.empty()) {
    problems.push_back(
        {std::nullopt, "no agent section (a section whose name begins with \"db\")"});
  }
  for (const std::string& section : sections) {
    for (const std::string_view key : service::settings::required_agent_keys) {
      if (!document.find_raw(section, key)) {
        problems.push_back(
            {std::nullopt, service::MissingKeyError(section, std::string(key)).what()});
      }
    }
  }
  // For a secret, only the problem's summary is reported, so the problem text never describes the
  // value.
  const service::SecretValues secrets(document);
  const ValueLineIndex lines(text);
  for (const service::ValueProblem& problem : service::find_value_problems(document)) {
    problems.push_back(
        {lines.find(problem.section, problem.key),
         secrets.is_secret(problem.section, problem.key) ? problem.summary : problem.message()});
  }
  return problems;
}

std::string located(const std::string& path, const FileProblem& problem) {
  return path + (problem.line ? ":" + std::to_string(*problem.line) : std::string()) + ": " +
         problem.text;
}

}  // namespace

int run_check(CommandContext& context) {
  context.args.expect(0, "check");
  const std::string& path = context.location.settings_file;
  // Said, never changed: the folder's rights are the administrator's to set.
  for (const std::string& warning : platform::open_to_others(context.location.data_folder, path)) {
    context.err << "warning: " << warning << "\n";
  }
  std::vector<FileProblem> problems;
  try {
    problems = file_problems(path);
  } catch (const service::IniFormatError& error) {
    // Text that is not of the code page cannot be read on at all.
    problems.push_back({error.line(), error.problem()});
  } catch (const service::SettingsError& error) {
    // In JSON mode the error propagates to the caller instead of being printed here.
    if (context.json) throw;
    context.err << error.what() << "\n";
    return 1;
  }
  if (context.json) {
    auto list = Json::array();
    for (const FileProblem& problem : problems) {
      list.push_back(
          {{"line", problem.line ? Json(*problem.line) : Json(nullptr)}, {"msg", problem.text}});
    }
    // Two problems give failure_object("2 problems", path) and one gives "1 problem". A "problems"
    // list is added in every case, and it is empty when the file is OK.
    Json result = problems.empty()
                      ? Json{{"path", path}, {"ok", true}}
                      : failure_object(std::to_string(problems.size()) +
                                           (problems.size() == 1 ? " problem" : " problems"),
                                       path);
    result["problems"] = std::move(list);
    write_json_line(context.out, result);
    return problems.empty() ? 0 : 1;
  }
  if (problems.empty()) {
    context.out << "OK " << path << "\n";
    return 0;
  }
  for (const FileProblem& problem : problems) context.err << located(path, problem) << "\n";
  return 1;
}

int run_get(CommandContext& context) {
  const auto& words = context.args.expect(2, "get SECTION KEY [--raw]");
  Config config(context.location);
  config.check_file_was_read();
  // Only the key is lowered; the section name is passed on as given and resolved below.
  const std::string key = service::text::to_lower(words[2]);
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();
  const std::string section = resolve_section(document, words[1]);
  // masked is worked out before reading, so that both the value and any expansion error use only
  // the summary for a secret.
  const bool masked = !context.show_secrets && service::is_secret_value(document, section, key);
  std::string value;
  try {
    // --raw gives the text as stored, with no expansion of references.
    value = context.args.has("--raw") ? document.get_raw(section, key) : document.get(section, key);
  } catch (const service::ExpansionError& error) {
    throw service::SettingsError(masked ? error.summary() : error.with_reference(),
                                 service::SettingsError::Naming{error.path()});
  }
  if (masked) value = masked_secret;
  if (context.json) {
    write_json_line(context.out, {{"path", context.location.settings_file},
                                  {"section", section},
                                  {"key", key},
                                  {"value", value}});
  } else {
    context.out << value << "\n";
  }
  return 0;
}

int run_dump(CommandContext& context) {
  context.args.expect(0, "dump --json");
  Config config(context.location);
  config.check_file_was_read();
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();

  std::optional<service::SecretValues> secrets;
  // The SecretValues object is built only when masking is on; while it is empty, the lambda masks
  // nothing.
  if (!context.show_secrets) secrets.emplace(document);

  // Each expansion's view is used before the next call to expand reuses this buffer.
  std::string scratch;  // one buffer for every expansion
  auto sections = Json::array();
  const auto dump_section = [&](std::string_view name, const IniDocument::Section& keys) {
    auto list = Json::array();
    for (const auto& [key, raw] : keys) {
      const bool masked = secrets && secrets->is_secret(name, key);
      Json entry{{"key", key}, {"raw", masked ? std::string_view(masked_secret) : raw}};
      try {
        const std::string_view value = document.expand(name, key, raw, scratch);
        entry["value"] = masked ? std::string_view(masked_secret) : value;
      } catch (const service::ExpansionError& failure) {
        entry["error"] = masked ? failure.summary() : failure.with_reference();
      }
      list.push_back(std::move(entry));
    }
    sections.push_back({{"name", name}, {"keys", std::move(list)}});
  };
  // DEFAULT is listed first, and only when it holds keys of its own; sections_with_keys then gives
  // the remaining sections.
  if (const auto& defaults = *document.own_keys(IniDocument::default_section); !defaults.empty()) {
    dump_section(IniDocument::default_section, defaults);
  }
  for (const auto& [name, keys] : document.sections_with_keys()) dump_section(name, keys);
  write_json_line(context.out,
                  {{"path", context.location.settings_file}, {"sections", std::move(sections)}});
  return 0;
}

}  // namespace vyn::tools
