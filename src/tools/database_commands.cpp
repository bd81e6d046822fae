#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "service/config.h"
#include "service/database_test.h"
#include "service/db_logger.h"
#include "service/errors.h"
#include "service/secrets.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/secret_scrubber.h"
#include "tools/settings_edit.h"

namespace vyn::tools {
namespace {

// The section --section names, else the first agent section.
std::string agent_section(const CommandContext& context, const service::Config& config) {
  if (auto named = context.args.value("--section")) {
    {
      const std::lock_guard lock(config.document_lock());
      named = resolve_section(config.get_config_parser(), *named);
    }
    if (!service::Config::is_agent_section(*named)) {
      throw std::runtime_error(service::quoted_name(*named) +
                               " is not an agent section (its name begins with \"db\")");
    }
    return *named;
  }
  const auto sections = config.get_agent_sections();
  if (sections.empty()) {
    throw service::SettingsError(context.location.settings_file,
                                 "no agent section (a section whose name begins with \"db\")");
  }
  return sections.front();
}

}  // namespace

int run_test_db(CommandContext& context) {
  context.args.expect(0, "test-db [--section NAME]");
  // Config reads a missing file as an empty one, which would then seem to lack the section; a
  // file that cannot be read throws, saying why.
  if (!service::read_settings_bytes(context.location.settings_file)) {
    throw service::SettingsError(context.location.settings_file,
                                 "the file is missing or cannot be read");
  }
  const service::Config config(context.location);
  const std::string section = agent_section(context, config);
  const std::int64_t agent_id = config.get_agent_id(section);
  const service::DbConfig settings{section.substr(2), config.get_db_host(section),
                                   config.get_db_user(section), config.get_db_password(section),
                                   config.get_db_database(section)};

  // The command reports the driver's diagnostics itself; db_manager stays quiet meanwhile.
  const service::ScopedDbLogger quiet(std::make_shared<spdlog::logger>("quiet"));
  const service::DatabaseTestReport report = service::run_database_test(agent_id, settings);
  const std::string& path = context.location.settings_file;
  if (report.result == service::DatabaseTestResult::connected) {
    const std::string message = "Successfully connected to the database!";
    if (context.json) {
      write_json_line(context.out, {{"path", path},
                                    {"section", section},
                                    {"connected", true},
                                    {"statement", true},
                                    {"msg", message}});
    } else {
      context.out << message << "\n";
    }
    return 0;
  }
  const bool connected = report.result == service::DatabaseTestResult::statement_failed;
  const std::string message = connected ? "Connected to the database, but the test statement failed"
                                        : "Unable to connect to the database";
  // The driver may echo what it was given; the password itself is gone already, and so is every
  // other secret value it might have been handed.
  std::vector<std::string> secrets;
  {
    const std::lock_guard lock(config.document_lock());
    secrets = service::SecretValues(config.get_config_parser()).texts();
  }
  const std::string diagnostic = SecretScrubber(secrets).scrub(report.diagnostic);
  context.err << message << "\n" << diagnostic << "\n";
  if (context.json) {
    Json result = failure_object(message, path);
    result["section"] = section;
    result["connected"] = connected;
    result["statement"] = false;
    result["diagnostic"] = diagnostic;
    write_json_line(context.out, result);
  }
  return 1;
}

}  // namespace vyn::tools
