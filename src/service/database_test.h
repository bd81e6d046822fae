#pragma once

#include <optional>
#include <string>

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

// Connects with the form's values, runs the test statement and closes the connection. Nothing
// when the agent id is not a whole number (nothing is attempted then). Blocks for up to the
// login and query timeouts: call it off the GUI thread.
std::optional<DatabaseTestResult> test_database_connection(const DatabaseTestInput& input);

}  // namespace vyn::service
