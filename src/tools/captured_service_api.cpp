/*
 * Forwards each service-manager and registry call unchanged to the wrapped ServiceManagerApi and
 * returns its result. The only exception is write_line, which appends the text to the public
 * `lines` vector and does not pass it on. Controller code can therefore drive the real system
 * while the caller decides later where its output lines go.
 */
#include "tools/captured_service_api.h"

namespace vyn::tools {

using namespace platform;

// `system` must be non-null, because every forwarding method dereferences `system_` without
// checking it.
CapturedServiceApi::CapturedServiceApi(std::shared_ptr<ServiceManagerApi> system)
    : system_(std::move(system)) {}

std::unique_ptr<ScmHandle> CapturedServiceApi::open_sc_manager(
    const std::optional<std::string>& machine, const std::optional<std::string>& database) {
  return system_->open_sc_manager(machine, database);
}

std::vector<ServiceEntry> CapturedServiceApi::enum_services_status(ScmHandle& manager) {
  return system_->enum_services_status(manager);
}

std::unique_ptr<ServiceHandle> CapturedServiceApi::open_service(ScmHandle& manager,
                                                                const std::string& service_name) {
  return system_->open_service(manager, service_name);
}

void CapturedServiceApi::start_service(ServiceHandle& service) { system_->start_service(service); }

ServiceStatus CapturedServiceApi::control_service(ServiceHandle& service, std::uint32_t control) {
  return system_->control_service(service, control);
}

ServiceStatus CapturedServiceApi::query_service_status(ServiceHandle& service) {
  return system_->query_service_status(service);
}

void CapturedServiceApi::change_service_config(ServiceHandle& service,
                                               const ServiceConfigChange& change) {
  system_->change_service_config(service, change);
}

std::unique_ptr<RegistryKey> CapturedServiceApi::reg_open_key(const std::string& path) {
  return system_->reg_open_key(path);
}

std::uint32_t CapturedServiceApi::reg_query_dword(RegistryKey& key, const std::string& value_name) {
  return system_->reg_query_dword(key, value_name);
}

// The key is moved on, so ownership and the closing pass to the wrapped object.
void CapturedServiceApi::reg_close_key(std::unique_ptr<RegistryKey> key) {
  system_->reg_close_key(std::move(key));
}

void CapturedServiceApi::sleep_half_second() { system_->sleep_half_second(); }

// Lines pile up for the object's whole life, one entry per call in call order, and nothing in this
// class clears them.
void CapturedServiceApi::write_line(const std::string& line) { lines.push_back(line); }

}  // namespace vyn::tools
