/*
 * Tests whether an agent's database answers. The form's text becomes an agent id and a DbConfig, a
 * one-agent DatabaseConnections opens the connection and the test statement runs on it, giving a
 * DatabaseTestReport; test_database_connection keeps only its result.
 */
#include "service/database_test.h"

#include "service/conversion.h"
#include "service/database_connections.h"

namespace vyn::service {

std::optional<DatabaseTestReport> run_database_test(const DatabaseTestInput& input) {
  const auto agent_id = parse_whole_number(input.agent_id);
  if (!agent_id) return std::nullopt;
  return run_database_test(
      *agent_id, DbConfig{input.name, input.host, input.user, input.password, input.database});
}

DatabaseTestReport run_database_test(std::int64_t agent_id, const DbConfig& config) {
  // A map holding just this agent, so that get_connection finds it and masks its password in the
  // diagnostics.
  const DatabaseConnections connections({{agent_id, config}});
  std::string error;
  auto connection = connections.get_connection(agent_id, &error);
  if (!connection) return DatabaseTestReport{DatabaseTestResult::unable_to_connect, error};
  try {
    // Each return releases `connection`, which closes it, on the exception path too.
    if (connection->fetch_one_row(database_test_statement, database_test_timeout)) {
      return DatabaseTestReport{DatabaseTestResult::connected, {}};
    }
    return DatabaseTestReport{DatabaseTestResult::unable_to_connect,
                              "the test statement gave no row"};
  } catch (const DatabaseError& failure) {
    return DatabaseTestReport{DatabaseTestResult::statement_failed, failure.what()};
  }
}

std::optional<DatabaseTestResult> test_database_connection(const DatabaseTestInput& input) {
  const auto report = run_database_test(input);
  if (!report) return std::nullopt;
  return report->result;
}

}  // namespace vyn::service
