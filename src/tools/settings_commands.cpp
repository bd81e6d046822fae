#include <mutex>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "service/config.h"
#include "service/conversion.h"
#include "service/errors.h"
#include "service/secrets.h"
#include "service/text.h"
#include "service/value_check.h"
#include "tools/command.h"
#include "tools/json_writer.h"

namespace vyn::tools {
namespace {

using service::Config;
using service::IniDocument;

// What the agent would meet in the file: an agent section lacking a key it requires, and every
// value it could not use (one that does not expand, a number, boolean or port it cannot read),
// in every section.
std::vector<std::string> settings_problems(const Config& config) {
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();
  std::vector<std::string> problems;
  const auto sections = config.get_agent_sections();
  if (sections.empty())
    problems.emplace_back("no agent section (a section whose name begins with \"db\")");
  for (const std::string& section : sections) {
    for (const std::string_view key : service::settings::required_agent_keys) {
      if (!document.find_raw(section, key)) {
        problems.emplace_back(service::MissingKeyError(section, std::string(key)).what());
      }
    }
  }
  const service::SecretValues secrets(document);
  for (const service::ValueProblem& problem : service::find_value_problems(document)) {
    problems.push_back(secrets.is_secret(problem.section, problem.key) ? problem.summary
                                                                       : problem.message());
  }
  return problems;
}
}  // namespace

int run_check(CommandContext& context) {
  context.args.expect(0, "check");
  const std::string& path = context.location.settings_file;
  // Said, never changed: the folder's rights are the administrator's to set.
  for (const std::string& warning : platform::open_to_others(context.location.data_folder, path)) {
    context.err << "warning: " << warning << "\n";
  }
  try {
    const Config config(context.location);
    config.check_file_was_read();
    const auto problems = settings_problems(config);
    if (problems.empty()) {
      context.out << "OK " << path << "\n";
      return 0;
    }
    for (const std::string& problem : problems) context.err << path << ": " << problem << "\n";
  } catch (const std::exception& error) {
    context.err << error.what() << "\n";
  }
  return 1;
}

int run_get(CommandContext& context) {
  const auto& words = context.args.expect(2, "get SECTION KEY [--raw]");
  Config config(context.location);
  config.check_file_was_read();
  const std::string& section = words[1];
  const std::string key = service::text::to_lower(words[2]);
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();
  const bool masked = !context.show_secrets && service::is_secret_value(document, section, key);
  std::string value;
  try {
    value = context.args.has("--raw") ? document.get_raw(section, key) : document.get(section, key);
  } catch (const service::ExpansionError& error) {
    if (masked) throw service::SettingsError(error.summary());
    throw;
  }
  context.out << (masked ? masked_secret : value) << "\n";
  return 0;
}

int run_dump(CommandContext& context) {
  context.args.expect(0, "dump --json");
  Config config(context.location);
  config.check_file_was_read();
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();

  std::optional<service::SecretValues> secrets;
  if (!context.show_secrets) secrets.emplace(document);

  JsonWriter json(context.out);
  std::string scratch;  // one buffer for every expansion
  const auto dump_section = [&](std::string_view name, const IniDocument::Section& keys) {
    json.begin_object();
    json.key("name");
    json.string(name);
    json.key("keys");
    json.begin_array();
    for (const auto& [key, raw] : keys) {
      const bool masked = secrets && secrets->is_secret(name, key);
      json.begin_object();
      json.key("key");
      json.string(key);
      json.key("raw");
      json.string(masked ? masked_secret : raw);
      std::string_view value;
      std::optional<std::string> error;
      try {
        value = document.expand(name, key, raw, scratch);
      } catch (const service::ExpansionError& failure) {
        error = masked ? failure.summary() : failure.what();
      }
      json.key(error ? "error" : "value");
      json.string(error ? std::string_view(*error) : masked ? masked_secret : value);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  };
  json.begin_object();
  json.key("path");
  json.string(context.location.settings_file);
  json.key("sections");
  json.begin_array();
  if (const auto& defaults = *document.own_keys(IniDocument::default_section); !defaults.empty()) {
    dump_section(IniDocument::default_section, defaults);
  }
  for (const auto& [name, keys] : document.sections_with_keys()) dump_section(name, keys);
  json.end_array();
  json.end_object();
  json.flush();
  context.out << "\n";
  return 0;
}

}  // namespace vyn::tools
