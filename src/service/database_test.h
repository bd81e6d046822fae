#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/config.h"

namespace vyn::service {

// The values of the agent form as typed, saved or not.
struct DatabaseTestInput {
  std::string agent_id;  // the "Agent ID" text
  std::string name;
  std::string host;
  std::string user;
  std::string password;
  std::string database;
};

enum class DatabaseTestResult {
  connected,          // a row came back: "Successfully connected to the database!"
  unable_to_connect,  // no connection, or no row: "Unable to connect to the database"
  statement_failed,   // connected, but the test statement failed: no message
};

// What the test runs, and how long the database may take to answer it.
inline constexpr std::string_view database_test_statement = "SELECT TOP 1 ID FROM Products";
inline constexpr std::chrono::seconds database_test_timeout{10};

// The outcome with the driver's diagnostics (never the password) behind a failure, for a
// caller that shows them.
struct DatabaseTestReport {
  DatabaseTestResult result;
  std::string diagnostic;
};

// As test_database_connection, with the diagnostics.
std::optional<DatabaseTestReport> run_database_test(const DatabaseTestInput& input);
// The same test on one agent's settings as config.ini gives them.
DatabaseTestReport run_database_test(std::int64_t agent_id, const DbConfig& config);

// Connects with the form's values, runs the test statement and closes the connection. Nothing
// when the agent id is not a whole number (nothing is attempted then). Blocks for up to the
// login and query timeouts: call it off the GUI thread.
std::optional<DatabaseTestResult> test_database_connection(const DatabaseTestInput& input);

}  // namespace vyn::service
