/*
 * Puts a database test in the form's terms and builds the box that reports it.
 * run_form_database_test maps an empty report to no outcome, which the form reads as an agent id
 * that is not a whole number. database_test_message scrubs secrets from the driver's diagnostic
 * and picks the text by result. Either failure puts the scrubbed reason in the details.
 */
#include "config_app/database_test_message.h"

#include "tools/secret_scrubber.h"

namespace vyn::app {

std::optional<DatabaseTestOutcome> run_form_database_test(const service::DatabaseTestInput& input) {
  const auto report = service::run_database_test(input);
  if (!report) return std::nullopt;
  return DatabaseTestOutcome(*report);
}

DatabaseTestMessage database_test_message(const DatabaseTestOutcome& outcome,
                                          const std::vector<std::string>& secrets) {
  // The driver may echo what it was given, so its reason goes through the same scrub as the
  // reason `vynconfig test-db` prints.
  const QString reason =
      QString::fromStdString(tools::scrub_secrets(outcome.diagnostic, secrets)).trimmed();
  switch (outcome.result) {
    case service::DatabaseTestResult::connected:
      return {true, QStringLiteral("Successfully connected to the database!"), {}};
    case service::DatabaseTestResult::statement_failed:
      return {false,
              QStringLiteral("Connected to the database, but the test query failed:\n%1")
                  .arg(QString::fromLatin1(
                      service::database_test_statement.data(),
                      static_cast<qsizetype>(service::database_test_statement.size()))),
              reason};
    case service::DatabaseTestResult::unable_to_connect:
      // This case, and any result value outside the three named ones, reaches the generic failure
      // box below.
      break;
  }
  return {false, QStringLiteral("Unable to connect to the database"), reason};
}

QString agent_id_not_a_number_text() {
  return QStringLiteral("Agent ID is not a whole number: the test was not run.");
}

}  // namespace vyn::app
