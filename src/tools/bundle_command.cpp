// `vynconfig bundle`: one ZIP with what support needs to see, secrets removed.
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "control/service.h"
#include "diagnostics/program_log.h"
#include "diagnostics/version.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/read_only_file.h"
#include "platform/system_info.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "service/config.h"
#include "service/secrets.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/secret_mask.h"
#include "tools/support_bundle.h"

namespace vyn::tools {
namespace {

constexpr std::uint64_t log_tail_bytes = 5 * 1024 * 1024;

// Bytes that are no text of the code page, read one character a byte (as Latin-1), so that the
// lines of the file can still be followed and masked; and back.
std::string bytes_as_text(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) platform::utf8::append(text, static_cast<unsigned char>(byte));
  return text;
}
std::string text_as_bytes(std::string_view text) {
  std::string bytes;
  for (std::size_t pos = 0; pos < text.size();) {
    bytes += static_cast<char>(platform::utf8::next_code_point(text, pos));
  }
  return bytes;
}

// config.ini with its secret values masked; the values (as stored and as the agent reads
// them) become the secrets scrubbed from every later part.
void gather_settings(SupportBundle& bundle, const service::ConfigLocation& location) {
  std::optional<std::string> bytes;
  std::optional<std::string> refused;
  try {
    // A link is not followed out of the folder: it may lead to any file the user may not read.
    bytes = service::read_settings_bytes(location.settings_file, platform::LastLink::refuse);
  } catch (const platform::FileError& error) {
    refused = error.what();
    try {
      // Read where a link leads, as the other commands do, only to learn the secrets that are
      // scrubbed from the other parts; the file itself stays out.
      bytes = service::read_settings_bytes(location.settings_file);
    } catch (const platform::FileError&) {
    }
  }
  if (!bytes) {
    bundle.not_gathered("config.ini", refused.value_or(location.settings_file + " does not exist"));
    return;
  }
  MaskedSettings masked;
  try {
    masked = mask_settings(platform::decode_system_text(*bytes));
    masked.text = platform::encode_system_text(masked.text);
  } catch (const platform::TextCodecError&) {
    masked = mask_settings(bytes_as_text(*bytes));  // not in the code page: masked as bytes
    masked.text = text_as_bytes(masked.text);
    for (std::string& secret : masked.secrets) secret = text_as_bytes(secret);
  }
  std::vector<std::string> secrets = std::move(masked.secrets);
  try {
    const service::Config config(location);
    const std::lock_guard lock(config.document_lock());
    const std::vector<std::string> expanded =
        service::SecretValues(config.get_config_parser()).texts();
    secrets.insert(secrets.end(), expanded.begin(), expanded.end());
  } catch (const std::exception&) {
    // A file that does not read: check.txt says why; its values were masked line by line.
  }
  bundle.add_secrets(secrets);
  if (refused) {
    bundle.not_gathered("config.ini", *refused);
  } else {
    bundle.add("config.ini", std::move(masked.text));
  }
}

// Another command's output as the part `name`: standard output, standard error, exit status.
void gather_command(SupportBundle& bundle, const std::string& name,
                    const std::function<int(CommandContext&)>& command, const std::string& word,
                    const service::ConfigLocation& location) {
  const Arguments args({word}, {});
  std::ostringstream out;
  std::ostringstream err;
  CommandContext context{args, location, out, err, false};
  try {
    const int status = command(context);
    bundle.add(name, "$ vynconfig " + word + "\n" + out.str() + err.str() + "exit status " +
                         std::to_string(status) + "\n");
  } catch (const std::exception& error) {
    bundle.not_gathered(name, error.what());
  }
}

void gather_services(SupportBundle& bundle) {
  std::string text;
  for (const char* role : {"agent", "monitor"}) {
    const std::string name = control::Service::windows_name(role);
    std::vector<std::string> lines;
    std::shared_ptr<platform::ServiceManagerApi> api = platform::make_service_manager_api(
        [&lines](const std::string& line) { lines.push_back(line); });
    text += name + "\n";
    // The lines one report of the controller writes, under a heading.
    const auto report = [&](const char* heading, const std::function<void()>& write) {
      lines.clear();
      write();
      text += std::string("  ") + heading + ":" + (lines.empty() ? " (no line)\n" : "\n");
      for (const std::string& line : lines) text += "    " + line + "\n";
    };
    try {
      control::WService service(api, name);
      text += "  display name: " + service.lserv() + "\n";
      text += "  state: " + service.status().value_or("(paused or between states)") + "\n";
      text += "  start type: " + service.infostartup().value_or("(unknown)") + "\n";
      report("process (infotype)", [&] { service.infotype(); });
      report("accepted controls (infoctrl)", [&] { service.infoctrl(); });
    } catch (const std::exception& error) {
      for (const std::string& line : lines) text += "  " + line + "\n";
      text += "  " + std::string(control::not_installed) + ": " + error.what() + "\n";
    }
  }
  bundle.add("services.txt", text);
}

// The logs a bundle holds, by their base names.
constexpr const char* bundled_logs[] = {"agent", "monitor", "config_manager"};

void gather_logs(SupportBundle& bundle, const service::Config& paths) {
  for (const char* log : bundled_logs) {
    const std::string name = std::string("logs/") + log + ".log";
    const std::string path = paths.get_log_path(log);
    std::optional<platform::FileTail> tail;
    try {
      // Run as an administrator, a link in the data folder could lead to any file at all.
      tail = platform::read_file_tail(path, log_tail_bytes, platform::LastLink::refuse);
    } catch (const platform::FileError& error) {
      bundle.not_gathered(name, error.what());
      continue;
    }
    if (!tail) {
      bundle.not_gathered(name, path + " does not exist");
      continue;
    }
    std::string note;
    std::string text = log_tail_text(*tail, note);
    bundle.add(name, std::move(text), note);
  }
}

nlohmann::ordered_json path_entry(const std::string& path) {
  return {{"path", path}, {"exists", platform::path_exists(path)}};
}

void gather_system(SupportBundle& bundle, const service::ConfigLocation& location,
                   const service::Config& paths) {
  const nlohmann::ordered_json system{
      {"program", {{"name", "vynconfig"}, {"version", diagnostics::program_version()}}},
      {"os", platform::os_description()},
      {"code_page", platform::system_code_page()},
      {"host", platform::host_name()},
      {"paths",
       {{"data_folder", path_entry(location.data_folder)},
        {"settings_file", path_entry(location.settings_file)},
        {"program_folder", path_entry(paths.get_program_dir())},
        {"ca_bundle", path_entry(paths.get_ca_bundle_path())},
        {"executable", path_entry(platform::executable_path())}}},
      {"warnings", platform::open_to_others(location.data_folder, location.settings_file)}};
  bundle.add("system.json",
             system.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

std::string file_name_part(std::string text) {
  for (char& c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  return text.empty() ? "unknown" : text;
}

// Down to the second: a second bundle of the same day gets a name of its own.
std::string default_file_name(const platform::LocalTime& now) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return "vyn-support-" + file_name_part(platform::host_name()) + "-" + time + ".zip";
}

// Refuses to write the bundle over a file that exists (unless --force) and ever over the
// settings file or a log that it gathers, under whatever name the target reaches it (a hard
// link, another spelling of the path). Nothing but a regular file is ever written over: the
// writer would follow a link, and replace a device it leads to.
void check_target(const std::string& target, bool force, const service::ConfigLocation& location,
                  const service::Config& paths) {
  if (platform::is_symbolic_link(target)) {
    throw FileFailure(target, "is a symbolic link; a bundle is never written through one");
  }
  const platform::PathState state = platform::path_state(target);
  switch (state.problem) {
    case platform::FileProblem::missing:
      return;
    case platform::FileProblem::folder:
      throw FileFailure(target, "is a folder");
    case platform::FileProblem::not_regular:
      throw FileFailure(target, "is not a regular file (a pipe or a device)");
    default:
      break;
  }
  std::vector<std::string> gathered{location.settings_file};
  for (const char* log : bundled_logs) gathered.push_back(paths.get_log_path(log));
  for (const std::string& path : gathered) {
    const platform::PathState other = platform::path_state(path);
    if (state.problem == platform::FileProblem::none &&
        other.problem == platform::FileProblem::none &&
        other.state.identity == state.state.identity) {
      throw FileFailure(target,
                        "is " + path + ", which the bundle gathers; it is never written over");
    }
  }
  if (!force) throw FileFailure(target, "exists already; use --force to replace it");
}

}  // namespace

int run_bundle(CommandContext& context) {
  const auto& words = context.args.positional();
  if (words.size() > 2) {
    throw UsageError("usage: vynconfig bundle [OUT.zip] [--force] [--with-db-test]");
  }
  const platform::LocalTime now = platform::local_time_now();
  const std::string target = words.size() == 2 ? words[1] : default_file_name(now);
  const bool force = context.args.has("--force");
  const service::ConfigLocation& location = context.location;
  // The paths alone, whether or not the settings file reads.
  const service::Config paths(service::ConfigLocation{location.data_folder, std::string()});
  check_target(target, force, location, paths);

  SupportBundle bundle;
  gather_settings(bundle, location);
  gather_command(bundle, "check.txt", run_check, "check", location);
  gather_services(bundle);
  gather_command(bundle, "status.txt", run_status, "status", location);
  if (context.args.has("--with-db-test")) {
    gather_command(bundle, "database-test.txt", run_test_db, "test-db", location);
  }
  gather_logs(bundle, paths);
  gather_system(bundle, location, paths);

  // Again: a file may have come to the target's place while the parts were gathered.
  check_target(target, force, location, paths);
  // The bundle holds the settings and logs, secrets masked: its owner's alone all the same. It
  // replaces its target by a rename, never through a link that came to the target's place.
  platform::ReplaceRules rules;
  rules.access = platform::FileAccess::owner_only;
  rules.last = platform::LastLink::refuse;
  platform::replace_file_content(target, bundle.archive(now), rules);
  diagnostics::log_info("support bundle written: " + target);
  auto not_gathered = Json::array();
  for (const auto& part : bundle.missing()) {
    context.err << "not gathered: " << part.name << ": " << part.reason << "\n";
    not_gathered.push_back({{"name", part.name}, {"reason", part.reason}});
  }
  if (context.json) {
    write_json_line(context.out, {{"path", target}, {"not_gathered", std::move(not_gathered)}});
  } else {
    context.out << target << "\n";
  }
  return 0;
}

}  // namespace vyn::tools
