#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/service_manager_api.h"

namespace vyn::platform {

// Services simulated by real processes, so that the program runs end to end where there is no
// Windows service manager (POSIX systems only).
//
// The folder holds one definition per service, a file named `<id>.service` of `key = value`
// lines (blank lines and lines starting with '#' or ';' are skipped):
//
//   name = VYNAgent                  short name (required; matched without regard to case)
//   display_name = VYN Agent         display name (default: the short name)
//   command = ./agent.sh --verbose   program and arguments, split at blanks, "quoted" words
//                                    kept whole; a relative program runs from the folder
//   start_type = 3                   0 boot .. 4 disabled (default 3, manual); start honours it
//   service_type = 0x10              dwServiceType bits (default own process)
//   controls_accepted = 0x5          dwControlsAccepted bits when running (default stop and
//                                    shutdown; 0x7 adds pause and continue)
//   start_delay_ms = 1000            START_PENDING until the process has lived this long
//   stop_timeout_ms = 5000           after a stop, SIGKILL once the process outlives this (seen
//                                    at the next look at the service: there is no daemon)
//
// Start launches the command detached (own session and process group, output appended to
// `<id>.log`); stop sends SIGTERM to the group and STOP_PENDING lasts until the process is gone;
// pause and continue send SIGSTOP and SIGCONT. A process that dies on its own reads STOPPED
// with Windows' exit codes: 1066 (ERROR_SERVICE_SPECIFIC_ERROR) and its exit status as the
// service-specific code, 1067 (ERROR_PROCESS_ABORTED) when a signal ended it; the process's
// parent, a small keeper, notes how it ended in `<id>.exit`.
// Refusals carry Windows' codes (1056 already running, 1062 not active, 1058 disabled, 1052
// control not accepted, 1061 control during a pending state, 1060 no such service).
// Each service's state lives in `<id>.state` and every operation holds a lock on `.lock`, so
// every process that uses the folder sees the same services. ChangeServiceConfig rewrites the
// definition's start type (and display name), which is also what the registry's `Start` reads.
struct SimulatedServiceOptions {
  // The services folder; empty means that no service exists.
  std::string folder;
  // Monotonic milliseconds, the same in every process (CLOCK_MONOTONIC when not set).
  std::function<std::int64_t()> clock_ms;
  // Where the diagnostic lines go (standard output when not set).
  LineWriter write_line;
};

std::unique_ptr<ServiceManagerApi> make_simulated_service_manager(SimulatedServiceOptions options);

// The environment variable that names the folder of make_service_manager_api().
inline constexpr const char* services_dir_variable = "VYN_SERVICES_DIR";

}  // namespace vyn::platform
