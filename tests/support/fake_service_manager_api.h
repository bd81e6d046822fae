#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/service_manager_api.h"

namespace vyn::test {

// A scripted service manager that records every call in order and never sleeps.
class FakeServiceManagerApi : public platform::ServiceManagerApi {
 public:
  // The enumeration.
  std::vector<platform::ServiceEntry> services;
  // Current states that successive status queries answer; the last one repeats.
  std::vector<std::uint32_t> states{platform::scm::stopped};
  std::uint32_t service_type = platform::scm::win32_own_process;
  std::uint32_t controls_accepted = platform::scm::accept_stop;
  // The exit codes every status record carries.
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_exit_code = 0;
  // The registry's `Start` value.
  std::uint32_t start_value = platform::scm::demand_start;
  // Operation name ("StartService", "QueryServiceStatus", ...) -> the error code it fails with.
  std::map<std::string, std::uint32_t> failures;
  // Called after each recorded call (its text) so a test can change the script as it goes.
  std::function<void(const std::string&)> on_call;

  // Every call in order: "OpenSCManager", "EnumServicesStatus", "OpenService VYNAgent",
  // "StartService", "ControlService 1", "QueryServiceStatus", "ChangeServiceConfig",
  // "RegOpenKeyEx <path>", "RegQueryValueEx Start", "RegCloseKey", "sleep 500ms",
  // "CloseServiceHandle manager", "CloseServiceHandle service".
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::vector<platform::ServiceConfigChange> changes;
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> opened_managers;

  // Scripts the states, starting with the next query.
  void answer(std::vector<std::uint32_t> next_states);
  // Scripts the states that follow once the call `request` has gone out (kept with any earlier
  // on_call hook).
  void on_request(const std::string& request, std::vector<std::uint32_t> next_states);
  int count(const std::string& call) const;
  // Records a call (also from test code, e.g. an injected sleep) and runs on_call.
  void record(const std::string& call);

  std::unique_ptr<platform::ScmHandle> open_sc_manager(
      const std::optional<std::string>& machine,
      const std::optional<std::string>& database) override;
  std::vector<platform::ServiceEntry> enum_services_status(platform::ScmHandle& manager) override;
  std::unique_ptr<platform::ServiceHandle> open_service(platform::ScmHandle& manager,
                                                        const std::string& service_name) override;
  void start_service(platform::ServiceHandle& service) override;
  platform::ServiceStatus control_service(platform::ServiceHandle& service,
                                          std::uint32_t control) override;
  platform::ServiceStatus query_service_status(platform::ServiceHandle& service) override;
  void change_service_config(platform::ServiceHandle& service,
                             const platform::ServiceConfigChange& change) override;
  std::unique_ptr<platform::RegistryKey> reg_open_key(const std::string& path) override;
  std::uint32_t reg_query_dword(platform::RegistryKey& key, const std::string& value_name) override;
  void reg_close_key(std::unique_ptr<platform::RegistryKey> key) override;
  void sleep_half_second() override;
  void write_line(const std::string& line) override;

 private:
  // Records the call, then throws if a failure is scripted for `operation`.
  void call(const std::string& operation, const std::string& text);
  platform::ServiceStatus status_with(std::uint32_t state) const;

  std::size_t next_state_ = 0;
};

}  // namespace vyn::test
