#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyn::platform {

// The Windows numbers the service controller speaks; the simulated manager uses the same ones.
namespace scm {

// Current states (SERVICE_STATUS::dwCurrentState).
inline constexpr std::uint32_t stopped = 1;
inline constexpr std::uint32_t start_pending = 2;
inline constexpr std::uint32_t stop_pending = 3;
inline constexpr std::uint32_t running = 4;
inline constexpr std::uint32_t continue_pending = 5;
inline constexpr std::uint32_t pause_pending = 6;
inline constexpr std::uint32_t paused = 7;

// Control codes of ControlService.
inline constexpr std::uint32_t control_stop = 1;
inline constexpr std::uint32_t control_pause = 2;
inline constexpr std::uint32_t control_continue = 3;
inline constexpr std::uint32_t control_interrogate = 4;

// Bits of dwControlsAccepted.
inline constexpr std::uint32_t accept_stop = 0x1;
inline constexpr std::uint32_t accept_pause_continue = 0x2;
inline constexpr std::uint32_t accept_shutdown = 0x4;

// Bits of dwServiceType.
inline constexpr std::uint32_t win32_own_process = 0x10;
inline constexpr std::uint32_t win32_share_process = 0x20;
inline constexpr std::uint32_t interactive_process = 0x100;

// Start types, also the registry value `Start`.
inline constexpr std::uint32_t boot_start = 0;
inline constexpr std::uint32_t system_start = 1;
inline constexpr std::uint32_t auto_start = 2;
inline constexpr std::uint32_t demand_start = 3;
inline constexpr std::uint32_t disabled = 4;

// SERVICE_NO_CHANGE: leaves a setting of ChangeServiceConfig as it is.
inline constexpr std::uint32_t no_change = 0xffffffff;

// Error codes (GetLastError) that callers and the simulation rely on.
inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_invalid_data = 13;
inline constexpr std::uint32_t error_invalid_parameter = 87;
inline constexpr std::uint32_t error_invalid_service_control = 1052;
inline constexpr std::uint32_t error_service_request_timeout = 1053;
inline constexpr std::uint32_t error_service_already_running = 1056;
inline constexpr std::uint32_t error_service_disabled = 1058;
inline constexpr std::uint32_t error_service_does_not_exist = 1060;
inline constexpr std::uint32_t error_service_cannot_accept_ctrl = 1061;
inline constexpr std::uint32_t error_service_not_active = 1062;
inline constexpr std::uint32_t error_database_does_not_exist = 1065;
// Exit codes of a stopped service (SERVICE_STATUS::dwWin32ExitCode): its own code is in
// dwServiceSpecificExitCode; its process ended without reporting a stop.
inline constexpr std::uint32_t error_service_specific_error = 1066;
inline constexpr std::uint32_t error_process_aborted = 1067;
inline constexpr std::uint32_t error_rpc_server_unavailable = 1722;

}  // namespace scm

// A refused service-manager or registry call: the Windows error code and its text.
class ServiceManagerError : public std::runtime_error {
 public:
  ServiceManagerError(const std::string& operation, std::uint32_t code, const std::string& text);
  std::uint32_t code() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// The system's text for the error codes above (used where no system message table exists).
std::string service_error_text(std::uint32_t code);

// SERVICE_STATUS, in its published field order.
struct ServiceStatus {
  std::uint32_t service_type = 0;
  std::uint32_t current_state = 0;
  std::uint32_t controls_accepted = 0;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_specific_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;
};

// One entry of the enumeration.
struct ServiceEntry {
  std::string service_name;
  std::string display_name;
  ServiceStatus status;
};

// The eleven arguments of ChangeServiceConfig after the handle; none leaves a setting unchanged.
struct ServiceConfigChange {
  std::uint32_t service_type = scm::no_change;
  std::uint32_t start_type = scm::no_change;
  std::uint32_t error_control = scm::no_change;
  std::optional<std::string> binary_path_name;
  std::optional<std::string> load_order_group;
  bool want_tag_id = false;
  std::optional<std::vector<std::string>> dependencies;
  std::optional<std::string> service_start_name;
  std::optional<std::string> password;
  std::optional<std::string> display_name;
};

// Owned handles: each closes itself when destroyed.
class ScmHandle {
 public:
  virtual ~ScmHandle() = default;
};
class ServiceHandle {
 public:
  virtual ~ServiceHandle() = default;
};
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
};

// Exactly the operations the service controller needs from the system. Every refused call
// throws ServiceManagerError. A handle is only ever given back to the object that made it.
class ServiceManagerApi {
 public:
  virtual ~ServiceManagerApi() = default;

  // OpenSCManager with SC_MANAGER_ALL_ACCESS; none means the local machine / active database.
  virtual std::unique_ptr<ScmHandle> open_sc_manager(
      const std::optional<std::string>& machine, const std::optional<std::string>& database) = 0;
  // EnumServicesStatus: every SERVICE_WIN32 service in SERVICE_STATE_ALL.
  virtual std::vector<ServiceEntry> enum_services_status(ScmHandle& manager) = 0;
  // OpenService by short name with SERVICE_ALL_ACCESS.
  virtual std::unique_ptr<ServiceHandle> open_service(ScmHandle& manager,
                                                      const std::string& service_name) = 0;
  // StartService without start arguments.
  virtual void start_service(ServiceHandle& service) = 0;
  virtual ServiceStatus control_service(ServiceHandle& service, std::uint32_t control) = 0;
  virtual ServiceStatus query_service_status(ServiceHandle& service) = 0;
  virtual void change_service_config(ServiceHandle& service, const ServiceConfigChange& change) = 0;

  // RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ).
  virtual std::unique_ptr<RegistryKey> reg_open_key(const std::string& path) = 0;
  // RegQueryValueEx of a REG_DWORD value; another type is refused.
  virtual std::uint32_t reg_query_dword(RegistryKey& key, const std::string& value_name) = 0;
  virtual void reg_close_key(std::unique_ptr<RegistryKey> key) = 0;

  virtual void sleep_half_second() = 0;
  // One line to standard output, with a line break after it.
  virtual void write_line(const std::string& line) = 0;
};

// Where write_line puts a line; standard output when none is given.
using LineWriter = std::function<void(const std::string&)>;

// The system's service manager: the SCM and the registry on Windows; elsewhere the simulated
// services of the folder named by VYN_SERVICES_DIR (none at all without that variable).
std::unique_ptr<ServiceManagerApi> make_service_manager_api(LineWriter write_line = {});

namespace detail {
// Writes the line to standard output with a line break after it.
void write_standard_output(const std::string& line);
}  // namespace detail

namespace detail {

// An implementation's own handle type behind a handle it was given back.
template <typename T, typename Base>
T& own(Base& handle) {
  auto* mine = dynamic_cast<T*>(&handle);
  if (mine == nullptr) throw std::logic_error("a handle of another service manager");
  return *mine;
}

}  // namespace detail

}  // namespace vyn::platform
