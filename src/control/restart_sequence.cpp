/*
 * Restarts one service by polling. run stops a running service and follows it to STOPPED, then
 * starts it and follows it to RUNNING. Each wait goes through follow_until, which refreshes the
 * status callback, tests the condition, checks the deadline and sleeps. Clock and sleep come from
 * the struct's members, and each deadline counts from the moment its own wait begins.
 */
#include "control/restart_sequence.h"

#include "control/errors.h"
#include "control/service.h"
#include "control/service_manager.h"

namespace vyn::control {

// Example: a limit of 1 gives "within 1 second". An absent or empty last status reads as "in a
// state without a name".
RestartTimeoutError::RestartTimeoutError(const std::string& service, const std::string& awaited,
                                         const std::optional<std::string>& last_seen,
                                         std::chrono::seconds limit)
    : std::runtime_error(
          service + " did not reach " + awaited + " within " + std::to_string(limit.count()) +
          (limit.count() == 1 ? " second" : " seconds") + "; it was still " +
          (last_seen && !last_seen->empty() ? *last_seen
                                            : std::string("in a state without a name")) +
          ".") {}

void RestartSequence::run(Service& service) const {
  if (!service.exists()) return;
  service.check_can_restart();
  const bool stopped = service.is_running();
  // stopped records that this call did the stop; only then is a failure after it wrapped in
  // LeftStoppedError.
  if (stopped) {
    service.do_stop();
    follow_until(service, std::string(status_word::stopped),
                 [&] { return service.get_status() == status_word::stopped; });
  }
  try {
    service.do_start();
    // A program that ends at once reads STOPPED: that is told now, not after the whole limit.
    follow_until(service, std::string(status_word::running), [&] {
      const auto status = service.get_status();
      if (status == status_word::stopped)
        throw ServiceStoppedError(service.name(), service.last_status());
      return status == status_word::running;
    });
  } catch (const std::exception& error) {
    if (stopped) throw LeftStoppedError(service.name(), error.what());
    throw;
  }
}

void RestartSequence::follow_until(Service& service, const std::string& word,
                                   const std::function<bool()>& reached) const {
  const auto deadline = clock() + limit;
  for (;;) {
    if (update_status) update_status();
    if (reached()) return;
    // The deadline is tested only after a failed check, so a state reached right at the limit
    // still counts.
    if (clock() >= deadline)
      throw RestartTimeoutError(service.name(), word, service.get_status(), limit);
    sleep(poll_interval);
  }
}

}  // namespace vyn::control
