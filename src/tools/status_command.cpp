#include "platform/interrupt.h"
#include "platform/system_info.h"
#include "remote/status_refresher.h"
#include "remote/stop_signal.h"
#include "service/errors.h"
#include "tools/command.h"
#include "tools/status_output.h"
#include "tools/status_watch.h"

namespace vyn::tools {
namespace {

// Until Ctrl+C (SIGINT or SIGTERM elsewhere), which ends it with exit status 0.
int watch_until_interrupted(const service::Config& config, CommandContext& context) {
  remote::StopSignal stop;
  const platform::InterruptHandler interrupt([&stop] { stop.raise(); });
  const WatchPacing pacing{
      [&stop](std::chrono::milliseconds pause) { return stop.sleep_for(pause); },
      platform::local_time_now, stop.flag()};
  return watch_status(config, context.args.has("--json"), context.out, context.err, pacing);
}

}  // namespace

// One refresh cycle of the status panel, against the agent's status server; or one a second.
int run_status(CommandContext& context) {
  context.args.expect(0, "status [--json] [--watch]");
  const service::Config config(context.location);
  // A missing file leaves the panel's defaults in force, as in the window; one that is there but
  // cannot be read is said, or the reason for no status would mislead.
  try {
    config.check_file_was_read();
  } catch (const service::SettingsError& error) {
    if (platform::path_exists(context.location.settings_file)) {
      context.err << "vynconfig: " << error.what() << "; the defaults are used\n";
    }
  }
  if (context.args.has("--watch")) return watch_until_interrupted(config, context);
  remote::StatusRefresher refresher(remote::status_settings_of(config),
                                    [](remote::StatusLabel, const std::string&) {});
  const remote::CycleResult result = refresher.refresh_status();
  refresher.close();
  if (!result.figures) {
    print_status_rows(context.out, result.texts);
    context.err << "no status from the agent: " << result.reason << "\n";
    return 1;
  }
  if (context.args.has("--json")) {
    context.out << figures_json(*result.figures, JsonLayout::indented) << "\n";
  } else {
    print_status_rows(context.out, result.texts);
  }
  return 0;
}

}  // namespace vyn::tools
