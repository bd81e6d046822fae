/*
 * Defines the service-manager error type, a fixed table of texts for the scm error codes, and
 * writing a line to standard output. ServiceManagerError builds its message from the operation,
 * the text and the code, and keeps the code for callers. service_error_text supplies a text where
 * no system message is available.
 */
#include "platform/service_manager_api.h"

#include <iostream>
#include <map>

namespace vyn::platform {

// For example, operation "OpenService x", code 5 and text "Access is denied." give "OpenService x:
// Access is denied. (error 5)".
ServiceManagerError::ServiceManagerError(const std::string& operation, std::uint32_t code,
                                         const std::string& text)
    : std::runtime_error(operation + ": " + text + " (error " + std::to_string(code) + ")"),
      code_(code) {}

// The table is built once, on the first call. A code not in it gives "Unknown error.".
std::string service_error_text(std::uint32_t code) {
  static const std::map<std::uint32_t, std::string> texts{
      {scm::error_file_not_found, "The system cannot find the file specified."},
      {scm::error_access_denied, "Access is denied."},
      {scm::error_invalid_data, "The data is invalid."},
      {scm::error_invalid_parameter, "The parameter is incorrect."},
      {scm::error_invalid_service_control, "The requested control is not valid for this service."},
      {scm::error_service_request_timeout,
       "The service did not respond to the start or control request in a timely fashion."},
      {scm::error_service_already_running, "An instance of the service is already running."},
      {scm::error_service_disabled,
       "The service cannot be started, either because it is disabled or because it has no "
       "enabled devices associated with it."},
      {scm::error_service_does_not_exist,
       "The specified service does not exist as an installed service."},
      {scm::error_service_cannot_accept_ctrl,
       "The service cannot accept control messages at this time."},
      {scm::error_service_not_active, "The service has not been started."},
      {scm::error_database_does_not_exist, "The database specified does not exist."},
      {scm::error_service_specific_error,
       "The service has returned a service-specific error code."},
      {scm::error_process_aborted, "The process terminated unexpectedly."},
      {scm::error_rpc_server_unavailable, "The RPC server is unavailable."},
  };
  const auto found = texts.find(code);
  return found != texts.end() ? found->second : "Unknown error.";
}

// std::endl flushes, so each line is visible at once.
void detail::write_standard_output(const std::string& line) { std::cout << line << std::endl; }

}  // namespace vyn::platform
