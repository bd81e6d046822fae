/*
 * Keeps one agent section's pending edits apart from its saved values. Each getter reads through
 * Config on every call, so it reports what the settings hold now and never the unsaved edits.
 * follow_section retargets the model after a rename, and every later read uses the new id.
 */
#include "service/agent_model.h"

#include <mutex>

#include "service/config.h"
#include "service/secrets.h"

namespace vyn::service {

AgentModel::AgentModel(Config& config, std::string section_id)
    : config_(config), section_id_(std::move(section_id)) {}

void AgentModel::set(std::string_view var, std::string value) {
  changes_.assign(var, std::move(value));
}

std::string AgentModel::get_name() const {
  // If section_id_ is shorter than the prefix, substr throws std::out_of_range.
  return section_id_.substr(settings::agent_section_prefix.size());
}

std::int64_t AgentModel::get_id() const { return config_.get_agent_id(section_id_); }
std::string AgentModel::get_password() const { return config_.get_agent_password(section_id_); }
std::string AgentModel::get_db_host() const { return config_.get_db_host(section_id_); }
std::string AgentModel::get_db_database() const { return config_.get_db_database(section_id_); }
std::string AgentModel::get_db_user() const { return config_.get_db_user(section_id_); }
std::string AgentModel::get_db_password() const { return config_.get_db_password(section_id_); }

bool AgentModel::is_secret(std::string_view field) const {
  // The document lock is held so the parser is not changed by another thread while the check reads
  // it.
  const std::lock_guard lock(config_.document_lock());
  return is_secret_value(config_.get_config_parser(), section_id_, field);
}

}  // namespace vyn::service
