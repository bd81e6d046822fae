#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "service/database_test.h"

namespace vyn::app {

// What a database test came to, with the driver's reason behind a failure.
struct DatabaseTestOutcome {
  DatabaseTestOutcome(service::DatabaseTestResult outcome, std::string why = {})
      : result(outcome), diagnostic(std::move(why)) {}
  DatabaseTestOutcome(const service::DatabaseTestReport& report)
      : result(report.result), diagnostic(report.diagnostic) {}

  service::DatabaseTestResult result;
  std::string diagnostic;
};

// The test the form runs by default: connect with the form's values and run the test statement.
// Nothing when the agent id is not a whole number.
std::optional<DatabaseTestOutcome> run_form_database_test(const service::DatabaseTestInput& input);

// The box that ends a test: the design's text for the outcome and, under "Show Details...", the
// driver's reason scrubbed of every secret value.
struct DatabaseTestMessage {
  bool connected = false;
  QString text;
  QString details;
};

DatabaseTestMessage database_test_message(const DatabaseTestOutcome& outcome,
                                          const std::vector<std::string>& secrets);

// The box for an "Agent ID" that is no whole number: nothing was attempted.
QString agent_id_not_a_number_text();

}  // namespace vyn::app
