#include "service/database_connections.h"

#include <spdlog/spdlog.h>

#include "platform/database_driver.h"
#include "service/connection_string.h"
#include "service/db_logger.h"

namespace vyn::service {
namespace {

// A driver might echo what it was given: the password, the password as the connection string
// quotes it, or as the driver misread or cut it. Every occurrence goes, however short the
// password: a message with letters blanked is better than a password shown.
std::string without_password(std::string text, const std::optional<std::string>& password) {
  if (!password || password->empty()) return text;
  // The longest forms first: they hold the shorter ones.
  for (const std::string& form : echoed_password_forms(*password)) {
    constexpr std::string_view mask = "********";
    for (std::size_t at = text.find(form); at != std::string::npos;
         at = text.find(form, at + mask.size())) {
      text.replace(at, form.size(), mask);
    }
  }
  return text;
}

}  // namespace

DatabaseConnections::DatabaseConnections(DbConfigMap db_config)
    : db_config_(std::move(db_config)), logger_(db_logger()) {}

bool DatabaseConnections::has_agent(std::int64_t agent_id) const {
  return db_config_.count(agent_id) != 0;
}

std::optional<DatabaseConnection> DatabaseConnections::get_connection(std::int64_t agent_id,
                                                                      std::string* error) const {
  if (!has_agent(agent_id)) return std::nullopt;
  platform::prepare_database_driver();
  try {
    return DatabaseConnection::open(get_dns_(agent_id), login_timeout);
  } catch (const DatabaseError& failure) {
    const std::string text = without_password(failure.what(), db_config_.at(agent_id).password);
    logger_->warn("Error connecting to db {}", text);
    if (error != nullptr) *error = text;
    return std::nullopt;
  }
}

std::string DatabaseConnections::get_dns_(std::int64_t agent_id) const {
  return connection_string(db_config_.at(agent_id));
}

}  // namespace vyn::service
