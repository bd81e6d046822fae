/*
 * Runs lists of service restarts on one worker thread. start claims the busy flag, joins the
 * thread of the previous list and hands the new list to run_. run_ drives one RestartSequence per
 * service, clears the flag and then calls finished. The busy flag keeps lists from overlapping,
 * and the thread object is reused only after it has been joined.
 */
#include "control/restart_runner.h"

#include "control/service.h"
#include "diagnostics/program_log.h"

namespace vyn::control {

RestartRunner::RestartRunner(Callbacks callbacks, std::chrono::seconds limit)
    : callbacks_(std::move(callbacks)), limit_(limit) {}

RestartRunner::~RestartRunner() {
  if (worker_.joinable()) worker_.join();
}

bool RestartRunner::start(std::vector<Service*> services) {
  // exchange tests and sets the flag in one step, so that two callers racing here cannot both
  // start a list.
  if (busy_.exchange(true)) return false;
  if (worker_.joinable()) worker_.join();  // the previous list has ended: busy_ was false
  worker_ = std::thread([this, list = std::move(services)]() mutable { run_(std::move(list)); });
  return true;
}

void RestartRunner::run_(std::vector<Service*> services) {
  RestartSequence sequence{callbacks_.update_status, [](std::chrono::milliseconds duration) {
                             std::this_thread::sleep_for(duration);
                           }};
  sequence.limit = limit_;
  for (Service* service : services) {
    if (callbacks_.begins) callbacks_.begins(service->name());
    diagnostics::log_info("restart of " + service->name() + " begins");
    try {
      sequence.run(*service);
      diagnostics::log_info("restart of " + service->name() +
                            (service->exists() ? ": running" : ": not installed, left alone"));
    } catch (const std::exception& error) {
      diagnostics::log_error("restart of " + service->name() + " failed: " + error.what());
      if (callbacks_.failed) callbacks_.failed(service->name(), error.what());
      // The first failure ends the list, and the services after it are not touched.
      break;
    }
  }
  // Cleared before finished runs, so busy() already reads false inside that callback.
  busy_ = false;
  if (callbacks_.finished) callbacks_.finished();
}

}  // namespace vyn::control
