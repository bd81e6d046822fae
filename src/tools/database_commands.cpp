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
#include "tools/secret_scrubber.h"

namespace vyn::tools {
namespace {

// The section --section names, else the first agent section.
std::string agent_section(const CommandContext& context, const service::Config& config) {
  if (const auto named = context.args.value("--section")) {
    if (!service::Config::is_agent_section(*named)) {
      throw std::runtime_error(service::quoted_name(*named) +
                               " is not an agent section (its name begins with \"db\")");
    }
    return *named;
  }
  const auto sections = config.get_agent_sections();
  if (sections.empty()) {
    throw std::runtime_error(context.location.settings_file +
                             ": no agent section (a section whose name begins with \"db\")");
  }
  return sections.front();
}

}  // namespace

int run_test_db(CommandContext& context) {
  context.args.expect(0, "test-db [--section NAME]");
  // Config reads a missing file as an empty one, which would then seem to lack the section; a
  // file that cannot be read throws, saying why.
  if (!service::read_settings_bytes(context.location.settings_file)) {
    throw std::runtime_error(context.location.settings_file +
                             ": the file is missing or cannot be read");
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
  if (report.result == service::DatabaseTestResult::connected) {
    context.out << "Successfully connected to the database!\n";
    return 0;
  }
  context.err << "Unable to connect to the database\n";
  if (report.result == service::DatabaseTestResult::statement_failed) {
    context.err << "the test statement failed: ";
  }
  // The driver may echo what it was given; the password itself is gone already, and so is every
  // other secret value it might have been handed.
  std::vector<std::string> secrets;
  {
    const std::lock_guard lock(config.document_lock());
    secrets = service::SecretValues(config.get_config_parser()).texts();
  }
  context.err << SecretScrubber(secrets).scrub(report.diagnostic) << "\n";
  return 1;
}

}  // namespace vyn::tools
