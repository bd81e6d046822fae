#include "tools/command_log.h"

#include "diagnostics/program_log.h"
#include "tools/secret_mask.h"

namespace vyn::tools {
namespace {

std::string described(const Arguments& args) {
  std::vector<std::string> words = args.positional();
  if (words.size() >= 4 && words[0] == "set" && is_bundle_secret_key(words[2])) {
    words[3] = masked_secret;
  }
  std::string line = "vynconfig";
  for (const std::string& word : words) line += " " + word;
  return line;
}

}  // namespace

int run_logged(const std::function<int(CommandContext&)>& command, CommandContext& context) {
  if (!context.args.has("--log")) return command(context);
  const diagnostics::ScopedProgramLog log(context.location.data_folder);
  if (log.failure()) context.err << "vynconfig: no log: " << *log.failure() << "\n";
  const std::string line = described(context.args);
  diagnostics::log_info(line);
  try {
    const int status = command(context);
    if (status == 0) {
      diagnostics::log_info(line + ": done");
    } else {
      diagnostics::log_warning(line + ": exit status " + std::to_string(status));
    }
    return status;
  } catch (const std::exception& error) {
    diagnostics::log_error(line + ": failed: " + error.what());
    throw;
  }
}

}  // namespace vyn::tools
