#pragma once

#include <stdexcept>
#include <string>

#include "platform/service_manager_api.h"

namespace vyn::control {

// No installed service bears the name, neither as its short name nor as its display name.
class ServiceNotFoundError : public std::runtime_error {
 public:
  explicit ServiceNotFoundError(const std::string& name)
      : std::runtime_error("no service is named '" + name + "'") {}
};

// A wait for a service state gave up.
class ServiceTimeoutError : public std::runtime_error {
 public:
  ServiceTimeoutError(const std::string& service, const std::string& state, long long seconds)
      : std::runtime_error("the service " + service + " did not reach " + state + " within " +
                           std::to_string(seconds) + (seconds == 1 ? " second" : " seconds")) {}
};

// A service that was asked to start has fallen back to STOPPED: its program ended. The exit
// code is the service's own where it gave one, else the system's.
class ServiceStoppedError : public std::runtime_error {
 public:
  ServiceStoppedError(const std::string& service, const platform::ServiceStatus& status)
      : std::runtime_error("the service " + service +
                           " has stopped again after it was started; its exit code is " +
                           exit_code(status)) {}

 private:
  static std::string exit_code(const platform::ServiceStatus& status) {
    if (status.win32_exit_code == platform::scm::error_service_specific_error) {
      return std::to_string(status.service_specific_exit_code);
    }
    std::string text = std::to_string(status.win32_exit_code);
    if (status.win32_exit_code != 0) {
      text += ": " + platform::service_error_text(status.win32_exit_code);
    }
    return text;
  }
};

// A restart refused before anything was done: the service could not be started again (its start
// type is "disabled"), so a running one is left running.
class RestartRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A restart that stopped the service and then could not start it: the service is left stopped.
class LeftStoppedError : public std::runtime_error {
 public:
  LeftStoppedError(const std::string& service, const std::string& reason)
      : std::runtime_error(
            "the service " + service +
            " was stopped for the restart and could not be started again: " + reason) {}
};

// A startup word other than boot, system, automatic, manual and disabled.
class StartupTypeError : public std::invalid_argument {
 public:
  explicit StartupTypeError(const std::string& word)
      : std::invalid_argument("unknown startup type '" + word +
                              "' (expected boot, system, automatic, manual or disabled)") {}
};

}  // namespace vyn::control
