#include <iostream>

#include "platform/files.h"
#include "service/errors.h"
#include "tools/change_report.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/settings_edit.h"
#include "tools/settings_json.h"

namespace vyn::tools {
namespace {

// Makes (or with --check only works out) the edit, and tells what it changed: one line per
// value, or with --json {"path": ..., "changed": ..., "changes": [...]}; --diff adds the changed
// lines, and --backup the name of the copy kept of the file as it was. Values refused already
// (`refused`) are named with those the edit refuses.
int run_edit(CommandContext& context, const SettingsEdit& edit, bool create = false,
             std::vector<std::string> refused = {}) {
  const ReportStyle style{context.args.has("--check"), context.show_secrets};
  service::Config config(context.location);
  const EditOutcome outcome = edit_settings_file(
      config, edit, {style.check_only, create, context.args.has("--backup"), std::move(refused)});
  const auto& changes = outcome.result.changes;
  if (context.json) {
    Json json{{"path", context.location.settings_file},
              {"changed", !changes.empty()},
              {"changes", changes_json(changes, style)}};
    if (context.args.has("--diff")) json["diff"] = change_diff(changes, style);
    if (outcome.backup_file) json["backup_file"] = *outcome.backup_file;
    write_json_line(context.out, json);
    return 0;
  }
  context.out << change_lines(outcome.result, style);
  if (context.args.has("--diff")) context.out << change_diff(changes, style);
  if (outcome.backup_file) context.out << "backup: " << *outcome.backup_file << "\n";
  return 0;
}

std::string apply_input(const std::string& source) {
  if (source == "-") {
    std::string text;
    char buffer[4096];
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
    }
    return text;
  }
  try {
    if (auto text = platform::read_file_if_present(source)) return std::move(*text);
  } catch (const platform::FileError& error) {
    throw service::SettingsError(error.what(), service::SettingsError::Naming{source});
  }
  throw FileFailure(source, "the file does not exist");
}

}  // namespace

int run_set(CommandContext& context) {
  const auto& words =
      context.args.expect(3, "set SECTION KEY VALUE [--check] [--diff] [--json] [--backup]");
  return run_edit(context, SettingsEdit({{words[1], words[2], words[3]}}, false));
}

int run_unset(CommandContext& context) {
  const auto& words =
      context.args.expect(2, "unset SECTION KEY [--check] [--diff] [--json] [--backup]");
  return run_edit(context, SettingsEdit({}, false, {{words[1], words[2]}}));
}

int run_apply(CommandContext& context) {
  const auto& words =
      context.args.expect(1, "apply FILE|- [--check] [--diff] [--json] [--backup] [--create]");
  const std::string& source = words[1];
  const std::string name = source == "-" ? "standard input" : source;
  SettingsInput input = settings_input(apply_input(source), name);
  // The values refused for their JSON type are named under the file that holds them.
  for (std::string& line : input.refused) line = name + ": " + line;
  return run_edit(context, SettingsEdit(std::move(input.values), true),
                  context.args.has("--create"), std::move(input.refused));
}

}  // namespace vyn::tools
