#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/service_manager_api.h"

namespace vyn::control {

// The status words of the four states that have one.
namespace status_word {
inline constexpr std::string_view stopped = "STOPPED";
inline constexpr std::string_view starting = "STARTING";
inline constexpr std::string_view stopping = "STOPPING";
inline constexpr std::string_view running = "RUNNING";
}  // namespace status_word

// A wait without a timeout of its own gives up after this long.
inline constexpr std::chrono::seconds default_wait_limit{60};

// Controls one Windows service through the service manager, found by its short name or its
// display name in any letter case. Every call of the system goes through `api`; a refused
// call throws platform::ServiceManagerError and nothing is caught or retried.
class WService {
 public:
  // Opens the manager, looks the name up and opens the service. A name no service bears writes
  // "Error: The <service> service doesn't seem to exist." and throws ServiceNotFoundError.
  WService(std::shared_ptr<platform::ServiceManagerApi> api, std::string service,
           std::optional<std::string> machinename = std::nullopt,
           std::optional<std::string> dbname = std::nullopt);

  void start();
  void stop();
  // stop, a wait for "STOPPED" (bounded by default_wait_limit), start.
  void restart();
  void pause();
  void resume();

  // The status word of the current state; none for continuing, pausing and paused.
  std::optional<std::string> status();

  // Waits until the service is in the state named by `fstatus` (STOPPED, STOPPING, RUNNING,
  // STARTING, any case), querying every half second. With a timeout (whole seconds count, a
  // fraction is cut off) answers "TIMEDOUT" once it is used up; without one, throws
  // ServiceTimeoutError after default_wait_limit. Another word answers at once.
  std::optional<std::string> fetchstatus(std::string_view fstatus,
                                         std::optional<double> timeout = std::nullopt);

  // One line on standard output for each process-kind bit / accepted control, in table order.
  void infotype();
  void infoctrl();

  // The startup type read from the registry's `Start` value; none outside 0 to 4.
  std::optional<std::string> infostartup();
  // Sets the start type: boot, system, automatic, manual or disabled, in any case; another word
  // throws StartupTypeError before anything is called.
  void setstartup(std::string_view startuptype);

  // (short name, display name) of the service named `userv`, or two empty texts.
  std::pair<std::string, std::string> getname();

  const std::string& userv() const { return userv_; }
  const std::string& sserv() const { return sserv_; }
  const std::string& lserv() const { return lserv_; }
  const std::string& sccss() const { return sccss_; }
  const platform::ServiceStatus& stat() const { return stat_; }
  const std::string& fstatus() const { return fstatus_; }
  const std::string& fstate() const { return fstate_; }

 private:
  // Declared first so that the handles below are closed before it goes.
  std::shared_ptr<platform::ServiceManagerApi> api_;
  std::string userv_;
  std::unique_ptr<platform::ScmHandle> scmhandle_;
  std::string sserv_;
  std::string lserv_;
  std::unique_ptr<platform::ServiceHandle> handle_;
  std::string sccss_;

  platform::ServiceStatus stat_;
  std::string fstatus_;
  std::string fstate_;
  std::vector<platform::ServiceEntry> snames_;
  std::uint32_t isuptype_ = 0;
  std::string startuptype_;
  std::uint32_t suptype_ = 0;
};

}  // namespace vyn::control
