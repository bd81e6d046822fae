/*
 * Stands in for the service manager in tests. Each operation appends its text to calls and runs
 * the on_call hook, then throws a ServiceManagerError if failures scripts one for that operation
 * name. Status queries walk the states list. Opened handles log their closing when destroyed or
 * explicitly closed, and on_request chains hooks that rescript the states once a given call goes
 * out.
 */
#include "support/fake_service_manager_api.h"

#include <algorithm>
#include <utility>

namespace vyn::test {
namespace {

namespace scm = platform::scm;

// Handles record their own closing, as the real ones close themselves.
class FakeHandle : public platform::ScmHandle,
                   public platform::ServiceHandle,
                   public platform::RegistryKey {
 public:
  // One class serves as all three handle kinds. closing_ is the text logged when the handle
  // closes.
  FakeHandle(FakeServiceManagerApi& api, std::string closing)
      : api_(api), closing_(std::move(closing)) {}
  // An empty closing_ means closed_now has already logged it, so nothing is logged twice.
  ~FakeHandle() override {
    if (!closing_.empty()) api_.record(closing_);
  }
  void closed_now() { api_.record(std::exchange(closing_, {})); }

 private:
  FakeServiceManagerApi& api_;
  std::string closing_;
};

}  // namespace

// Resetting the index makes the next query answer the first new state.
void FakeServiceManagerApi::answer(std::vector<std::uint32_t> next_states) {
  states = std::move(next_states);
  next_state_ = 0;
}

int FakeServiceManagerApi::count(const std::string& text) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), text));
}

void FakeServiceManagerApi::record(const std::string& text) {
  calls.push_back(text);
  if (on_call) on_call(text);
}

// Records before it may throw, so a failing call still shows in calls.
void FakeServiceManagerApi::call(const std::string& operation, const std::string& text) {
  record(text);
  if (const auto failure = failures.find(operation); failure != failures.end()) {
    throw platform::ServiceManagerError(operation, failure->second,
                                        platform::service_error_text(failure->second));
  }
}

platform::ServiceStatus FakeServiceManagerApi::status_with(std::uint32_t state) const {
  platform::ServiceStatus status;
  status.service_type = service_type;
  status.current_state = state;
  status.controls_accepted = controls_accepted;
  status.win32_exit_code = win32_exit_code;
  status.service_specific_exit_code = service_exit_code;
  return status;
}

// Stored before the call, so the arguments stay recorded even when OpenSCManager is made to fail.
std::unique_ptr<platform::ScmHandle> FakeServiceManagerApi::open_sc_manager(
    const std::optional<std::string>& machine, const std::optional<std::string>& database) {
  opened_managers.emplace_back(machine, database);
  call("OpenSCManager", "OpenSCManager");
  return std::make_unique<FakeHandle>(*this, "CloseServiceHandle manager");
}

std::vector<platform::ServiceEntry> FakeServiceManagerApi::enum_services_status(
    platform::ScmHandle&) {
  call("EnumServicesStatus", "EnumServicesStatus");
  return services;
}

std::unique_ptr<platform::ServiceHandle> FakeServiceManagerApi::open_service(
    platform::ScmHandle&, const std::string& service_name) {
  call("OpenService", "OpenService " + service_name);
  return std::make_unique<FakeHandle>(*this, "CloseServiceHandle service");
}

void FakeServiceManagerApi::start_service(platform::ServiceHandle&) {
  call("StartService", "StartService");
}

platform::ServiceStatus FakeServiceManagerApi::control_service(platform::ServiceHandle&,
                                                               std::uint32_t control) {
  call("ControlService", "ControlService " + std::to_string(control));
  // Answers with the pending state of the control: stop gives stop_pending, pause gives
  // pause_pending, and any other code gives continue_pending.
  return status_with(control == scm::control_stop    ? scm::stop_pending
                     : control == scm::control_pause ? scm::pause_pending
                                                     : scm::continue_pending);
}

platform::ServiceStatus FakeServiceManagerApi::query_service_status(platform::ServiceHandle&) {
  // min clamps the index so the last state repeats; e.g. states {a, b} answers a, b, b and so on.
  // An empty states makes at throw.
  const std::uint32_t state = states.at(std::min(next_state_, states.size() - 1));
  // The index moves before call can throw, so a failing query still uses up a state.
  ++next_state_;
  call("QueryServiceStatus", "QueryServiceStatus");
  return status_with(state);
}

void FakeServiceManagerApi::change_service_config(platform::ServiceHandle&,
                                                  const platform::ServiceConfigChange& change) {
  // Stored before the call, so the change is kept even when ChangeServiceConfig is made to fail.
  changes.push_back(change);
  call("ChangeServiceConfig", "ChangeServiceConfig");
}

std::unique_ptr<platform::RegistryKey> FakeServiceManagerApi::reg_open_key(
    const std::string& path) {
  call("RegOpenKeyEx", "RegOpenKeyEx " + path);
  return std::make_unique<FakeHandle>(*this, "RegCloseKey");
}

std::uint32_t FakeServiceManagerApi::reg_query_dword(platform::RegistryKey&,
                                                     const std::string& value_name) {
  call("RegQueryValueEx", "RegQueryValueEx " + value_name);
  return start_value;
}

void FakeServiceManagerApi::reg_close_key(std::unique_ptr<platform::RegistryKey> key) {
  // Logs RegCloseKey now. closed_now empties the text, so destroying the handle when key goes out
  // of scope logs nothing more.
  dynamic_cast<FakeHandle&>(*key).closed_now();
}

// Logs the wait instead of waiting, so tests run without delay.
void FakeServiceManagerApi::sleep_half_second() { record("sleep 500ms"); }

void FakeServiceManagerApi::write_line(const std::string& line) { lines.push_back(line); }

void FakeServiceManagerApi::on_request(const std::string& request,
                                       std::vector<std::uint32_t> next_states) {
  auto previous = on_call;
  // Runs the earlier hook first. It then rescripts the states on every call whose whole recorded
  // text equals request, such as OpenService followed by the service name, not the operation name
  // alone.
  on_call = [this, request, next_states, previous](const std::string& text) {
    if (previous) previous(text);
    if (text == request) answer(next_states);
  };
}

}  // namespace vyn::test
