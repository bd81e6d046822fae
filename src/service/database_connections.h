#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/config.h"
#include "service/database_connection.h"

namespace spdlog {
class logger;
}

namespace vyn::service {

// Opens ODBC connections to the agents' databases, by agent id, from a database configuration
// map. Keeps no connection between calls: each one it answers belongs to the caller.
class DatabaseConnections {
 public:
  static constexpr std::chrono::seconds login_timeout{10};

  explicit DatabaseConnections(DbConfigMap db_config);

  bool has_agent(std::int64_t agent_id) const;

  // A new open connection for the agent, or nothing: at once for an id the map lacks, and
  // after logging one warning "Error connecting to db <diagnostics>" when the ODBC layer
  // refuses. `error`, when given, receives those diagnostics. A password appears in neither.
  std::optional<DatabaseConnection> get_connection(std::int64_t agent_id,
                                                   std::string* error = nullptr) const;

 private:
  std::string get_dns_(std::int64_t agent_id) const;

  DbConfigMap db_config_;
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace vyn::service
