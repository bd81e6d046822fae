#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "control/service_manager.h"
#include "control/task.h"
#include "platform/service_manager_api.h"

namespace vyn::control {

// The status word of a service that cannot be reached.
inline constexpr std::string_view not_installed = "Not installed";

// How a Service waits for a state.
struct WaitOptions {
  // Each wait gives up with ServiceTimeoutError once this many one-second polls have passed.
  std::chrono::seconds limit = default_wait_limit;
  // Told each status the wait sees (none for continuing, pausing and paused).
  std::function<void(const std::optional<std::string>&)> on_status;
};

// One of the agent's services, named by its role word ("agent" is VYNAgent). A service whose
// controller cannot be made is missing for the object's whole life: it reports "Not installed",
// and start, stop and restart do nothing. For a found service every failure reaches the caller.
class Service {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  explicit Service(
      std::string_view service_name,
      std::shared_ptr<platform::ServiceManagerApi> api = platform::make_service_manager_api(),
      Sleep sleep = {});

  // "VYN" followed by the role word in title case.
  static std::string windows_name(std::string_view service_name);

  const std::string& name() const { return name_; }
  bool exists() const { return service_.has_value(); }
  bool is_running();
  bool is_stopped();
  std::optional<std::string> get_status();
  void do_stop();
  void do_start();
  // The start type (boot, system, automatic, manual, disabled); none for a missing service or a
  // value outside those.
  std::optional<std::string> start_type();
  // Before a restart: throws RestartRefusedError, naming the service and why, when the service
  // could not be started again (it is disabled, or its start type cannot be read).
  void check_can_restart();
  // The status record of the latest query (exit codes included); empty for a missing service.
  platform::ServiceStatus last_status() const;
  // Why the service is missing, when that is more than that no service bears its name (the
  // service manager refused, or its answer could not be read); none otherwise.
  const std::optional<std::string>& failure() const { return failure_; }

  // A running service is stopped and waited for; then it is started and waited for. Each wait
  // polls once a second, the first poll right after the request. Blocks with the injected sleep.
  // A service that could not be started again is left alone (check_can_restart); a start that
  // fails after the stop throws LeftStoppedError.
  void do_restart(const WaitOptions& options = {});
  // A service that falls back to STOPPED after its start request fails the wait at once with
  // ServiceStoppedError.
  // The same sequence as a cooperative task: its waits hand control back to the task loop that
  // runs it. The service must outlive the task.
  Task do_restart_async(WaitOptions options = {});

  // Polls once a second (the first poll at once) until the status word is `word`; returns at
  // once for a missing service.
  void wait_for_status(std::string_view word, const WaitOptions& options = {});
  // do_start, then waits for RUNNING as wait_for_status does; STOPPED fails the wait at once
  // with ServiceStoppedError.
  void start_and_wait(const WaitOptions& options = {});

 private:
  enum class Waiting { blocking, on_loop };
  class OneSecond;

  Task restart_(WaitOptions options, Waiting waiting);
  Task wait_until_(std::string word, WaitOptions options, Waiting waiting,
                   bool after_start = false);
  OneSecond one_second_(Waiting waiting);
  // One poll: true once `word` is reached; throws once `waited` polls have used up the limit,
  // and after a start request at once when the service reads STOPPED.
  bool reached_(std::string_view word, long long waited, const WaitOptions& options,
                bool after_start = false);

  std::string name_;
  Sleep sleep_;
  std::optional<WService> service_;
  std::optional<std::string> failure_;
};

}  // namespace vyn::control
