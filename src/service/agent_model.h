#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service/ordered_map.h"

namespace vyn::service {

class Config;

// Field name (name, id, password, db_host, db_database, db_user, db_password) to the text the
// user entered, in the order of first change.
using PendingChanges = OrderedMap<std::string>;

// The agent section the form edits: its current values, read through Config at every call,
// and the pending changes, which only the save procedure writes into the settings.
class AgentModel {
 public:
  AgentModel(Config& config, std::string section_id);

  void set(std::string_view var, std::string value);
  PendingChanges& get_changes() { return changes_; }
  const PendingChanges& get_changes() const { return changes_; }
  void reset_changes() { changes_.clear(); }

  // The name of the section the model stands for, without its "db" prefix.
  std::string get_name() const;
  std::int64_t get_id() const;
  std::string get_password() const;
  std::string get_db_host() const;
  std::string get_db_database() const;
  std::string get_db_user() const;
  std::string get_db_password() const;
  // Whether the field's value is a secret (service/secrets.h), which the form never shows.
  bool is_secret(std::string_view field) const;

  const std::string& section_id() const { return section_id_; }
  // After a rename has been saved, the model stands for the section under its new name.
  void follow_section(std::string section_id) { section_id_ = std::move(section_id); }

 private:
  Config& config_;
  std::string section_id_;
  PendingChanges changes_;
};

}  // namespace vyn::service
