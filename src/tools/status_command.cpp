#include "platform/interrupt.h"
#include "platform/system_info.h"
#include "remote/status_refresher.h"
#include "remote/stop_signal.h"
#include "service/errors.h"
#include "tools/command.h"
#include "tools/json_output.h"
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
  return watch_status(config, context.json, context.out, context.err, pacing);
}

}  // namespace

// One refresh cycle of the status panel, against the agent's status server; or one a second.
int run_status(CommandContext& context) {
  context.args.expect(0, "status [--json] [--watch]");
  const service::Config config(context.location);
  // A missing or unreadable file leaves the panel's defaults in force, as in the window; that is
  // said, or the reason for no status would mislead.
  const std::string& path = context.location.settings_file;
  try {
    config.check_file_was_read();
  } catch (const service::SettingsError& error) {
    context.err << "vynconfig: " << error.what() << "; the defaults are used (status port "
                << config.get_status_port() << ")\n";
  }
  if (context.args.has("--watch")) return watch_until_interrupted(config, context);
  remote::StatusRefresher refresher(remote::status_settings_of(config),
                                    [](remote::StatusLabel, const std::string&) {});
  const remote::CycleResult result = refresher.refresh_status();
  refresher.close();
  if (!result.figures) {
    const std::string reason = "no status from the agent: " + result.reason;
    if (context.json) {
      write_json_line(context.out, failure_object(reason, path));
    } else {
      print_status_rows(context.out, result.texts);
    }
    context.err << reason << "\n";
    return 1;
  }
  if (context.json) {
    std::string line = figures_json(*result.figures, nullptr, &path) + "\n";
    context.out.write(line.data(), static_cast<std::streamsize>(line.size()));
    context.out.flush();
  } else {
    print_status_rows(context.out, result.texts);
  }
  return 0;
}

}  // namespace vyn::tools
