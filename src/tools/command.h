#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "service/config.h"
#include "tools/arguments.h"

namespace vyn::tools {

// What every command gets: its arguments, where the settings are, and the two streams.
struct CommandContext {
  const Arguments& args;
  service::ConfigLocation location;
  std::ostream& out;
  std::ostream& err;
  bool show_secrets = false;
  // --json: each result is one line of JSON (json_output.h) naming the file.
  bool json = false;
};

// A failure about a file other than the settings file (a bundle's target, the input of
// `apply`): the message names it, and so does the JSON failure.
class FileFailure : public std::runtime_error {
 public:
  FileFailure(std::string path, const std::string& problem)
      : std::runtime_error(path + ": " + problem), path_(std::move(path)) {}
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
};

// The settings commands; each returns its exit status.
int run_check(CommandContext& context);
int run_get(CommandContext& context);
// Stores values, writing nothing when they are stored already (edit_commands.cpp).
int run_set(CommandContext& context);
int run_apply(CommandContext& context);
// Removes a key, writing nothing when the section does not hold it (edit_commands.cpp).
int run_unset(CommandContext& context);
int run_dump(CommandContext& context);
// The agent's live status, as the status panel shows it.
int run_status(CommandContext& context);

// Connects to the agent's database with config.ini's settings and runs the test statement.
int run_test_db(CommandContext& context);

// `service ACTION ROLE`: the state of the agent's or the monitor's service, or an action on it.
int run_service(CommandContext& context);
// The role ("agent" or "monitor") a service word names, or a UsageError.
std::string role_of(const std::string& word);
// `service startup ROLE [WORD]`: the service's start type, or a change of it.
int run_service_startup(CommandContext& context);

// `bundle [OUT.zip]`: a support bundle with the secrets removed.
int run_bundle(CommandContext& context);

// What a secret value (service/secrets.h) prints as, unless --show-secrets is given.
inline constexpr const char* masked_secret = "********";

}  // namespace vyn::tools
