#include "tools/command_log.h"

#include <algorithm>

#include "diagnostics/program_log.h"
#include "service/errors.h"
#include "service/folder_warnings.h"
#include "tools/service_words.h"

namespace vyn::tools {
namespace {

// How many words after the command name a thing (a section, a key, a service, a file), which the
// log may hold; the others might be values.
std::size_t naming_words(const std::vector<std::string>& words) {
  const std::string& command = words.front();
  if (command == "get" || command == "set" || command == "unset") return 2;
  if (command == "bundle") return 1;
  if (command == "service") {
    return words.size() == 4 && words[1] == "startup" && is_start_type_word(words[3]) ? 3 : 2;
  }
  return 0;
}

// The command line as the log holds it: the words that name things, never a value (`set` is
// logged with its section and key).
std::string described(const Arguments& args) {
  const std::vector<std::string>& words = args.positional();
  std::string line = "vynconfig";
  if (words.empty()) return line;
  const std::size_t kept = std::min(words.size(), 1 + naming_words(words));
  for (std::size_t i = 0; i < kept; ++i) line += " " + words[i];
  const std::size_t left = words.size() - kept;
  if (words.front() == "set" && words.size() == 4) {
    line += " (the value is not logged)";
  } else if (left > 0) {
    line +=
        " (" + std::to_string(left) + (left == 1 ? " more word" : " more words") + " not logged)";
  }
  return line;
}

// Whether the command's messages may quote a value of the settings (a refused value, a value
// that does not convert): its failures are then logged without their message.
bool may_quote_values(const Arguments& args) {
  const auto& words = args.positional();
  return words.empty() || (words.front() != "service" && words.front() != "bundle");
}

}  // namespace

int run_logged(const std::function<int(CommandContext&)>& command, CommandContext& context) {
  if (!context.args.has("--log")) return command(context);
  const diagnostics::ScopedProgramLog log(context.location.data_folder);
  if (log.failure()) context.err << "vynconfig: no log: " << *log.failure() << "\n";
  const std::string line = described(context.args);
  diagnostics::log_info(line);
  service::log_folder_warnings(context.location);
  try {
    const int status = command(context);
    if (status == 0) {
      diagnostics::log_info(line + ": done");
    } else {
      diagnostics::log_warning(line + ": exit status " + std::to_string(status));
    }
    return status;
  } catch (const service::RefusedChangeError&) {
    diagnostics::log_error(line + ": refused (nothing is written)");
    throw;
  } catch (const std::exception& error) {
    diagnostics::log_error(line + ": failed" +
                           (may_quote_values(context.args) ? std::string(" (the reason is not "
                                                                         "logged: it may quote "
                                                                         "a value)")
                                                           : std::string(": ") + error.what()));
    throw;
  }
}

}  // namespace vyn::tools
