/*
 * The vynconfig command line: run_vynconfig settles --json and --file before parsing, so even
 * parse errors can name the file and answer in JSON. The words are parsed with the valued options
 * taken from option_table. --version and the help forms are handled before any command runs. Every
 * option is then checked against the command's own list plus the common ones. The command runs
 * through run_naming_the_file and run_logged, and errors map to exit statuses: 2 for usage errors,
 * 1 for settings, file and other failures. Each failure is told on standard error and, under
 * --json, as a JSON line on standard output.
 */
#include "tools/vynconfig.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>

#include "diagnostics/version.h"
#include "service/errors.h"
#include "tools/command.h"
#include "tools/command_log.h"
#include "tools/json_output.h"

namespace vyn::tools {
namespace {

using Runner = std::function<int(CommandContext&)>;

// One command: what runs it, the options it takes besides those every command takes, and its
// lines of the usage.
struct CommandEntry {
  std::string_view name;
  Runner run;
  // Options beyond common_options; `takes` consults them to accept or reject what the user passed.
  std::vector<std::string_view> options;
  std::string_view usage;
};

const std::vector<CommandEntry>& command_table() {
  // The order here is the order of the commands in the full usage text. The table is built once,
  // on first use.
  static const std::vector<CommandEntry> table{
      {"check",
       run_check,
       {"--json"},
       "  check [--json]              check config.ini: every agent section is complete, and the\n"
       "                              agent can use every value; every problem with its line\n"},
      {"get",
       run_get,
       {"--raw", "--json", "--show-secrets"},
       "  get SECTION KEY [--raw]     print a value (expanded, or as stored with --raw)\n"},
      {"set",
       run_set,
       {"--check", "--diff", "--json", "--show-secrets", "--backup"},
       "  set SECTION KEY VALUE       store a value and rewrite config.ini (nothing is written\n"
       "                              when the value is stored already)\n"},
      {"apply",
       run_apply,
       {"--check", "--diff", "--json", "--show-secrets", "--backup", "--create"},
       "  apply FILE|-                store the values of a JSON file (- standard input),\n"
       "                              {\"section\": {\"key\": \"value\"}}, in one write\n"},
      {"unset",
       run_unset,
       {"--check", "--diff", "--json", "--backup"},
       "  unset SECTION KEY           remove a key (nothing is written when the section lacks\n"
       "                              it); a key the agent requires in an agent section stays\n"},
      {"dump",
       run_dump,
       {"--json", "--show-secrets"},
       "  dump --json                 print every section and key as JSON\n"},
      {"status",
       run_status,
       {"--json", "--watch"},
       "  status [--json] [--watch]   ask the agent for its live status (the figures as JSON);\n"
       "                              with --watch one line a second until Ctrl+C\n"},
      {"test-db",
       run_test_db,
       {"--section", "--json"},
       "  test-db [--section NAME]    connect to the agent's database and run the test query\n"
       "                              (the first agent section unless NAME is given)\n"},
      {"service",
       run_service,
       {"--timeout", "--json"},
       "  service status|start|stop|restart agent|monitor\n"
       "                              print a service's state, or start, stop or restart it and\n"
       "                              print each state it passes until it is done (VYNAgent and\n"
       "                              VYNMonitor name the services too)\n"
       "  service startup agent|monitor [boot|system|automatic|manual|disabled]\n"
       "                              print a service's start type, or change it (auto and\n"
       "                              demand, as sc.exe writes them, are automatic and manual)\n"},
      {"bundle",
       run_bundle,
       {"--force", "--with-db-test", "--json"},
       "  bundle [OUT.zip]            write a support bundle (default\n"
       "                              vyn-support-<host>-<date>-<time>.zip) with the secrets\n"
       "                              removed\n"},
  };
  return table;
}

// Every option, with its line of the usage.
struct OptionEntry {
  std::string_view name;
  // Options with takes_value feed valued_options, so the parser takes the following word as their
  // value.
  bool takes_value;
  std::string_view usage;
};

const std::vector<OptionEntry>& option_table() {
  // The order here is the order of the "options:" section of the usage.
  static const std::vector<OptionEntry> table{
      {"--file", true,
       "  --file PATH                 work on PATH instead of the data folder's config.ini\n"},
      {"--log", false,
       "  --log                       write what the command does to config_manager.log\n"},
      {"--json", false,
       "  --json                      each result as one line of JSON (UTF-8) naming the file\n"},
      {"--raw", false, "  --raw                       get: the value as stored, not expanded\n"},
      {"--show-secrets", false,
       "  --show-secrets              print secret values (passwords, keys) instead of ********\n"},
      {"--check", false,
       "  --check                     set, apply, unset: tell what would change, write nothing\n"},
      {"--diff", false,
       "  --diff                      set, apply, unset: show the changed lines before and "
       "after\n"},
      {"--backup", false,
       "  --backup                    set, apply, unset: before a write, keep the file as it was\n"
       "                              beside it as config.ini.YYYYMMDD-HHMMSS.bak\n"},
      {"--create", false,
       "  --create                    apply: make the settings file when it does not exist\n"},
      {"--watch", false,
       "  --watch                     status: one line a second until interrupted\n"},
      {"--section", true,
       "  --section NAME              test-db: the agent section to test (@agent: the first)\n"},
      {"--timeout", true,
       "  --timeout SECONDS           service: give up waiting after SECONDS (default 60)\n"},
      {"--force", false,
       "  --force                     bundle: replace an existing OUT.zip (never config.ini or\n"
       "                              a log)\n"},
      {"--with-db-test", false,
       "  --with-db-test              bundle: add the database test's outcome\n"},
  };
  return table;
}

// What every command takes.
constexpr std::string_view common_options[] = {"--file", "--log", "--help"};

// Unknown names give nullptr, which callers turn into a usage error or the full usage.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& command : command_table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// --file, --log and --help are accepted by every command besides its own options.
bool takes(const CommandEntry& command, std::string_view option) {
  return std::find(std::begin(common_options), std::end(common_options), option) !=
             std::end(common_options) ||
         std::find(command.options.begin(), command.options.end(), option) != command.options.end();
}

// With no command, the full usage is returned. With one, the result holds its own header, its
// lines and only the options it takes. For "get" that is --file, --log, --json, --raw and
// --show-secrets; --help has no table line.
std::string usage_of(const CommandEntry* only) {
  std::string text =
      only ? "usage: vynconfig [--file PATH] [--log] " + std::string(only->name) + " ...\n"
           : "usage: vynconfig [--file PATH] [--log] COMMAND ...\n"
             "       vynconfig help [COMMAND] | --help | --version\n";
  for (const CommandEntry& command : command_table()) {
    if (!only || only == &command) text += command.usage;
  }
  text += "options:\n";
  for (const OptionEntry& option : option_table()) {
    if (!only || takes(*only, option.name)) text += option.usage;
  }
  return text;
}

// Built from option_table each time it is called.
std::set<std::string> valued_options() {
  std::set<std::string> names;
  for (const OptionEntry& option : option_table()) {
    if (option.takes_value) names.emplace(option.name);
  }
  return names;
}

// These count only as the first positional word or right after a known command's name.
bool is_help_word(std::string_view word) { return word == "-h" || word == "/?"; }

// A settings error that does not say which file it is about gets the settings file's name;
// running out of memory is told as what it is, not as "std::bad_alloc".
int run_naming_the_file(const Runner& command, CommandContext& context) {
  const std::string& path = context.location.settings_file;
  try {
    return run_logged(command, context);
  } catch (const service::SettingsError& error) {
    // An error that already names a file is passed on unchanged.
    if (!error.path().empty()) throw;
    throw service::SettingsError(path, error.what());
  } catch (const std::bad_alloc&) {
    throw service::SettingsError(
        path, "out of memory; the file (or a log read with it) is too large to read");
  }
}

// Tells a failure: on standard error, and under --json as a JSON object on standard output.
int failed(const std::string& message, const std::string& path, bool json, int status,
           std::ostream& out, std::ostream& err) {
  err << "vynconfig: " << message << "\n";
  if (json) write_json_line(out, failure_object(message, path));
  return status;
}

}  // namespace

int run_vynconfig(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                  const std::function<void()>& json_results) {
  // A "--" ends the options, so the scans for --json and --file below stop there.
  const auto options_end = std::find(words.begin(), words.end(), "--");
  const bool json = std::find(words.begin(), options_end, "--json") != options_end;
  // Called at most once, before anything is written, and only when --json is present.
  if (json && json_results) json_results();
  // Known before the command line is read, so that even its errors name the file; the last
  // --file counts, as it does for the command.
  std::optional<std::string> file;
  // `*++it` consumes the value, so it is not scanned as an option. A trailing --file with no value
  // is skipped. "--file a.ini --file b.ini get S K" gives b.ini.
  for (auto it = words.begin(); it != options_end; ++it) {
    if (*it == "--file" && std::next(it) != options_end) file = *++it;
  }
  // Without --file the system location is used.
  const service::ConfigLocation location =
      file ? service::ConfigLocation::for_file(*file) : service::ConfigLocation::system();

  const CommandEntry* command = nullptr;
  try {
    const Arguments args(words, valued_options());
    const auto& positional = args.positional();
    // --version wins over help and over any command.
    if (args.has("--version")) {
      out << "vynconfig " << diagnostics::program_version() << "\n";
      return 0;
    }
    const bool help_command = !positional.empty() && positional.front() == "help";
    if (!positional.empty() && !help_command) command = find_command(positional.front());
    // Help is shown for --help anywhere, for "help", for -h or /? as the first word, or for a
    // known command followed by -h or /?. "get -h" prints get's usage alone.
    const bool help = args.has("--help") || help_command ||
                      (!positional.empty() && is_help_word(positional.front())) ||
                      (command && positional.size() > 1 && is_help_word(positional[1]));
    if (help) {
      // "help get" narrows the usage to get, a bare "help" gives all of it, and "help nosuch" is a
      // usage error.
      if (help_command && positional.size() > 1) {
        command = find_command(positional[1]);
        if (!command) throw UsageError("no command '" + positional[1] + "' to tell about");
      }
      out << usage_of(command);
      return 0;
    }
    if (positional.empty()) throw UsageError("no command given");
    if (!command) throw UsageError("unknown command '" + positional.front() + "'");
    // The first option the command does not take ends the run. "dump --raw" gives "dump does not
    // take the option --raw"; a word absent from the table gets "an option" instead.
    for (const std::string& option : args.options()) {
      if (takes(*command, option)) continue;
      const bool known = std::any_of(option_table().begin(), option_table().end(),
                                     [&](const OptionEntry& each) { return each.name == option; });
      throw UsageError(std::string(command->name) + " does not take " +
                       (known ? "the option " : "an option ") + option);
    }
    CommandContext context{args, location, out, err, args.has("--show-secrets"), json};
    try {
      // A settings error from the command gives status 1 and names its own path, or otherwise the
      // settings file.
      return run_naming_the_file(command->run, context);
    } catch (const service::SettingsError& error) {
      return failed(error.what(), error.path().empty() ? location.settings_file : error.path(),
                    json, 1, out, err);
    }
  } catch (const UsageError& error) {
    // A usage error gives status 2. The hint points to the command's own help once the command is
    // known.
    const std::string more =
        command ? "vynconfig help " + std::string(command->name) : std::string("vynconfig --help");
    if (json) write_json_line(out, failure_object(error.what(), location.settings_file));
    err << "vynconfig: " << error.what() << "\n" << more << " for more\n";
    return 2;
  } catch (const FileFailure& error) {
    // A file failure names its own path, not the settings file.
    return failed(error.what(), error.path(), json, 1, out, err);
  } catch (const std::exception& error) {
    // Any other exception gives status 1, named against the settings file.
    return failed(error.what(), location.settings_file, json, 1, out, err);
  }
}

}  // namespace vyn::tools
