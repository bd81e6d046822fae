#pragma once

#include <chrono>
#include <functional>
#include <ostream>

#include "platform/system_info.h"
#include "platform/tcp_socket.h"
#include "service/config.h"

namespace vyn::tools {

// How `status --watch` keeps time; tests replace it.
struct WatchPacing {
  // Sleeps for the pause after a refresh; false when the watch is to end (it was interrupted).
  std::function<bool(std::chrono::milliseconds)> sleep;
  std::function<platform::LocalTime()> now;
  // Raised when interrupted: it cuts a refresh short, whose line is then left out.
  const platform::StopFlag* stop = nullptr;
};

// Refreshes the agent's status as the panel does, a second apart (five after the agent refused
// the key), and writes one line per refresh: the local time and the panel's four rows, or with
// `json` one object with "time" and the figures, or "time" and "error". A failure's reason goes
// to `err` when it differs from the previous one. The status channel is rebuilt after every
// failure, so the watch carries on when the agent comes back. Ends with 0 once `sleep` answers
// false, or with 1 when `out` can no longer be written.
int watch_status(const service::Config& config, bool json, std::ostream& out, std::ostream& err,
                 const WatchPacing& pacing);

}  // namespace vyn::tools
