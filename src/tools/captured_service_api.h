/*
 * Declares a ServiceManagerApi that wraps another one. Each override delegates to the held
 * implementation, except write_line, which records the line. A command builds it around the real
 * system, runs controller code against it, then reads `lines` and emits them as plain text or
 * JSON.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service_manager_api.h"

namespace vyn::tools {

// The system's service manager with the controller's standard-output lines kept instead of
// printed, so that a command can put them where it wants them.
class CapturedServiceApi : public platform::ServiceManagerApi {
 public:
  explicit CapturedServiceApi(std::shared_ptr<platform::ServiceManagerApi> system);

  // Each entry is the exact string given to write_line, with no newline added, so the caller picks
  // the separator when printing them.
  std::vector<std::string> lines;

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
  // This is the only override that never reaches `system_`.
  void write_line(const std::string& line) override;

 private:
  // Shared ownership keeps the wrapped system alive for as long as this wrapper needs it, even if
  // the creator drops its own pointer.
  std::shared_ptr<platform::ServiceManagerApi> system_;
};

}  // namespace vyn::tools
