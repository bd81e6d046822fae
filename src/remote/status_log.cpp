/*
 * Reduces each cycle to one of three states: figures present, key refused, or otherwise
 * unreachable. It logs only when the state differs from the previous one. was_connected is read
 * before last_ is overwritten, so a drop from connected is logged as a lost connection rather than
 * as none made.
 */
#include "remote/status_log.h"

#include "diagnostics/program_log.h"
#include "remote/status_refresher.h"

namespace vyn::remote {

void StatusLog::saw(const CycleResult& result, bool key_refused) {
  const State state = result.figures ? State::connected
                      : key_refused  ? State::key_refused
                                     : State::unreachable;
  const bool was_connected = last_ == State::connected;
  // last_ starts empty, so the first cycle is always logged.
  if (last_ == state) return;
  last_ = state;
  switch (state) {
    case State::connected:
      diagnostics::log_info("status channel: connected to the agent");
      break;
    case State::key_refused:
      diagnostics::log_warning("status channel: the agent refused the key (status_authkey): " +
                               result.reason);
      break;
    case State::unreachable:
      diagnostics::log_warning(std::string("status channel: ") +
                               (was_connected ? "connection lost: " : "no connection: ") +
                               result.reason);
      break;
  }
}

}  // namespace vyn::remote
