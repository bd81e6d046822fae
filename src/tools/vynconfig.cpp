#include "tools/vynconfig.h"

#include <exception>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>

#include "service/errors.h"
#include "tools/command.h"
#include "tools/command_log.h"

namespace vyn::tools {
namespace {

constexpr const char* usage_text =
    "usage: vynconfig [--file PATH] COMMAND ...\n"
    "  check                       check config.ini: every agent section is complete, and the\n"
    "                              agent can use every value\n"
    "  get SECTION KEY [--raw]     print a value (expanded, or as stored with --raw)\n"
    "  set SECTION KEY VALUE       store a value and rewrite config.ini (nothing is written\n"
    "                              when the value is stored already)\n"
    "  apply FILE|-                store the values of a JSON file (- standard input),\n"
    "                              {\"section\": {\"key\": \"value\"}}, in one write; the\n"
    "                              section \"@agent\" is the first agent section\n"
    "  unset SECTION KEY           remove a key (nothing is written when the section lacks\n"
    "                              it); a key the agent requires in an agent section stays\n"
    "  dump --json                 print every section and key as JSON\n"
    "  status [--json] [--watch]   ask the agent for its live status (the figures as JSON);\n"
    "                              with --watch one line a second until Ctrl+C\n"
    "  test-db [--section NAME]    connect to the agent's database and run the test query\n"
    "                              (the first agent section unless NAME is given)\n"
    "  service status|start|stop|restart agent|monitor\n"
    "                              print a service's state, or start, stop or restart it and\n"
    "                              print each state it passes until it is done\n"
    "  service startup agent|monitor [boot|system|automatic|manual|disabled]\n"
    "                              print a service's start type, or change it\n"
    "  bundle [OUT.zip] [--force]  write a support bundle (default\n"
    "                              vyn-support-<host>-<date>-<time>.zip) with the secrets\n"
    "                              removed; an existing OUT.zip is replaced only with --force\n"
    "options:\n"
    "  --file PATH                 work on PATH instead of the data folder's config.ini\n"
    "  --show-secrets              print secret values (passwords, keys) instead of ********\n"
    "  --timeout SECONDS           give up waiting for a service after SECONDS (default 60)\n"
    "  --with-db-test              bundle: add the database test's outcome\n"
    "  --force                     bundle: replace an existing OUT.zip (never config.ini or\n"
    "                              a log)\n"
    "  --log                       write what the command does to config_manager.log\n"
    "  --check                     set, apply, unset: tell what would change, write nothing\n"
    "  --diff                      set, apply, unset: show the changed lines before and after\n"
    "  --backup                    set, apply, unset: before a write, keep the file as it was\n"
    "                              beside it as config.ini.YYYYMMDD-HHMMSS.bak\n"
    "  --create                    apply: make the settings file when it does not exist\n"
    "  --json                      results as JSON (UTF-8); set, apply:\n"
    "                              {\"changed\": ..., \"changes\": [...]}\n";

using Runner = std::function<int(CommandContext&)>;

const std::map<std::string, Runner>& commands() {
  static const std::map<std::string, Runner> table{
      {"check", run_check},   {"get", run_get},         {"set", run_set},
      {"apply", run_apply},   {"unset", run_unset},     {"dump", run_dump},
      {"status", run_status}, {"test-db", run_test_db}, {"service", run_service},
      {"bundle", run_bundle},
  };
  return table;
}

// A settings error that does not say which file it is about gets the settings file's name;
// running out of memory is told as what it is, not as "std::bad_alloc".
int run_naming_the_file(const Runner& command, CommandContext& context) {
  const std::string& path = context.location.settings_file;
  try {
    return run_logged(command, context);
  } catch (const service::SettingsError& error) {
    const std::string_view what = error.what();
    if (what.starts_with(path + ":") || what.find(" of " + path) != std::string_view::npos) throw;
    throw service::SettingsError(path + ": " + std::string(what));
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(path + ": out of memory; the file (or a log read with it) is too " +
                             "large to read");
  }
}

}  // namespace

int run_vynconfig(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                  const std::function<void()>& json_results) {
  try {
    const Arguments args(words,
                         {"--raw", "--json", "--show-secrets", "--help", "--log", "--with-db-test",
                          "--watch", "--check", "--diff", "--force", "--backup", "--create"},
                         {"--file", "--section", "--timeout"});
    if (args.has("--json") && json_results) json_results();
    if (args.has("--help")) {
      out << usage_text;
      return 0;
    }
    if (args.positional().empty()) throw UsageError("no command given");
    const auto command = commands().find(args.positional().front());
    if (command == commands().end()) {
      throw UsageError("unknown command '" + args.positional().front() + "'");
    }
    const auto file = args.value("--file");
    CommandContext context{
        args, file ? service::ConfigLocation::for_file(*file) : service::ConfigLocation::system(),
        out, err, args.has("--show-secrets")};
    return run_naming_the_file(command->second, context);
  } catch (const UsageError& error) {
    err << "vynconfig: " << error.what() << "\n" << usage_text;
    return 2;
  } catch (const std::exception& error) {
    err << "vynconfig: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace vyn::tools
