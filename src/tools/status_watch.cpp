/*
 * Runs refresh cycles against the agent until pacing.sleep answers false or the output stream
 * fails, writing one text or JSON line per cycle. The same StatusRefresher is reused across
 * cycles, and it sets each pause through pause_after_cycle. A failure's reason is written to `err`
 * only when it differs from the last cycle's. The refresher is closed once the loop ends.
 */
#include "tools/status_watch.h"

#include "remote/status_refresher.h"
#include "tools/status_output.h"

namespace vyn::tools {

int watch_status(const service::Config& config, bool json, std::ostream& out, std::ostream& err,
                 const WatchPacing& pacing) {
  remote::StatusRefresher refresher(
      remote::status_settings_of(config), [](remote::StatusLabel, const std::string&) {},
      pacing.stop);
  // `stop` may be null, as with test pacing; then nothing counts as an interruption.
  const auto interrupted = [&] { return pacing.stop != nullptr && pacing.stop->load(); };
  std::string reported_reason;
  int status = 0;
  do {
    const remote::CycleResult result = refresher.refresh_status();
    // A cycle cut short by the stop flag leaves no line.
    if (interrupted()) break;
    const platform::LocalTime time = pacing.now();
    if (!json) {
      out << status_line(time, result.texts) << "\n";
    } else if (result.figures) {
      out << figures_json(*result.figures, &time, &config.get_settings_file()) << "\n";
    } else {
      out << failure_json(config.get_settings_file(), time, result.reason) << "\n";
    }
    out.flush();
    // Checking after the flush catches a closed pipe or a full disk and ends with status 1.
    if (!out) {
      err << "vynconfig: the output cannot be written any more\n";
      status = 1;
      break;
    }
    // A successful cycle resets the remembered reason to empty, so the same failure is reported
    // again after a recovery.
    const std::string reason = result.figures ? std::string() : result.reason;
    if (!reason.empty() && reason != reported_reason) {
      err << "no status from the agent: " << reason << "\n";
      err.flush();
    }
    reported_reason = reason;
  } while (pacing.sleep(refresher.pause_after_cycle()));
  refresher.close();
  return status;
}

}  // namespace vyn::tools
