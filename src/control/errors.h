#pragma once

#include <stdexcept>
#include <string>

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

// A startup word other than boot, system, automatic, manual and disabled.
class StartupTypeError : public std::invalid_argument {
 public:
  explicit StartupTypeError(const std::string& word)
      : std::invalid_argument("unknown startup type '" + word +
                              "' (expected boot, system, automatic, manual or disabled)") {}
};

}  // namespace vyn::control
