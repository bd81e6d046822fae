#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vyn::control {

class Service;

// The service did not reach the awaited state within the limit.
class RestartTimeoutError : public std::runtime_error {
 public:
  RestartTimeoutError(const std::string& service, const std::string& awaited,
                      const std::optional<std::string>& last_seen, std::chrono::seconds limit);
};

// The service panel's start/restart of one service: a running service is asked to stop and
// followed until it reads STOPPED; then it is asked to start and followed until it runs. Each
// pass first refreshes the panel's labels, then asks for the state, then waits a quarter of a
// second. A service that is not installed is left alone. Nothing cuts a restart short but its
// limit: a service that was running is never left stopped.
struct RestartSequence {
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  static constexpr std::chrono::milliseconds poll_interval{250};
  static constexpr std::chrono::seconds default_limit{60};

  std::function<void()> update_status;
  Sleep sleep;
  Clock clock = [] { return std::chrono::steady_clock::now(); };
  std::chrono::seconds limit = default_limit;

  // Throws RestartRefusedError, nothing done, for a service that could not be started again
  // (disabled); what the service manager throws for a refused stop or start, RestartTimeoutError
  // when a state does not come within the limit (counted from each request), and
  // ServiceStoppedError when the started service reads STOPPED again; each of the last three
  // wrapped in LeftStoppedError when the service had been stopped.
  void run(Service& service) const;

 private:
  void follow_until(Service& service, const std::string& word,
                    const std::function<bool()>& reached) const;
};

}  // namespace vyn::control
