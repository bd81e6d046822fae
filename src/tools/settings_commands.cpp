#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "service/config.h"
#include "service/conversion.h"
#include "service/errors.h"
#include "service/save.h"
#include "service/text.h"
#include "tools/command.h"

namespace vyn::tools {
namespace {

using service::Config;
using service::IniDocument;

std::string shown(const CommandContext& context, const std::string& key, std::string value) {
  return is_secret_key(key) && !context.show_secrets ? masked_secret : value;
}

// Problems of the first agent section that the window would meet at start.
std::vector<std::string> agent_section_problems(const Config& config) {
  const auto sections = config.get_agent_sections();
  if (sections.empty()) return {"no agent section (a section whose name begins with \"db\")"};
  const std::string& section = sections.front();
  std::vector<std::string> problems;
  for (const std::string_view key :
       {service::settings::agent_id, service::settings::agent_password,
        service::settings::db_host, service::settings::db_database, service::settings::db_user,
        service::settings::db_password}) {
    try {
      if (key == service::settings::agent_id) {
        config.get_agent_id(section);
      } else {
        const std::lock_guard lock(config.document_lock());
        config.get_config_parser().get(section, key);
      }
    } catch (const service::SettingsError& error) {
      problems.emplace_back(error.what());
    }
  }
  return problems;
}

void require_readable(const CommandContext& context) {
  if (!platform::read_file(context.location.settings_file)) {
    throw std::runtime_error("cannot read " + context.location.settings_file);
  }
}

}  // namespace

bool is_secret_key(const std::string& key) {
  return key == "password" || key == "db_password" || key == "status_authkey";
}

int run_check(CommandContext& context) {
  context.args.expect(0, "check");
  const std::string& path = context.location.settings_file;
  try {
    require_readable(context);
    const Config config(context.location);
    const auto problems = agent_section_problems(config);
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
  const std::string& section = words[1];
  const std::string key = service::text::to_lower(words[2]);
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();
  const std::string value =
      context.args.has("--raw") ? document.get_raw(section, key) : document.get(section, key);
  context.out << shown(context, key, value) << "\n";
  return 0;
}

int run_set(CommandContext& context) {
  const auto& words = context.args.expect(3, "set SECTION KEY VALUE");
  Config config(context.location);
  const std::lock_guard lock(config.document_lock());
  IniDocument& document = config.get_config_parser();
  const IniDocument before = document;
  try {
    document.set(words[1], words[2], words[3]);
    service::write_settings_file(config);
  } catch (...) {
    document = before;
    throw;
  }
  return 0;
}

int run_dump(CommandContext& context) {
  context.args.expect(0, "dump --json");
  require_readable(context);
  Config config(context.location);
  const std::lock_guard lock(config.document_lock());
  const IniDocument& document = config.get_config_parser();

  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  const auto dump_section = [&](const std::string& name) {
    const IniDocument::Section* keys = document.own_keys(name);
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& [key, raw] : *keys) {
      nlohmann::ordered_json entry{{"key", key}, {"raw", shown(context, key, raw)}};
      try {
        entry["value"] = shown(context, key, document.get(name, key));
      } catch (const service::SettingsError& error) {
        entry["error"] = error.what();
      }
      entries.push_back(std::move(entry));
    }
    sections.push_back({{"name", name}, {"keys", std::move(entries)}});
  };
  if (!document.own_keys(IniDocument::default_section)->empty()) {
    dump_section(std::string(IniDocument::default_section));
  }
  for (const std::string& name : document.sections()) dump_section(name);

  const nlohmann::ordered_json result{{"path", context.location.settings_file},
                                      {"sections", std::move(sections)}};
  context.out << result.dump(2) << "\n";
  return 0;
}

}  // namespace vyn::tools
