/*
 * Implements ServiceManagerApi with services simulated by processes, driven by the definition and
 * state files of one folder. Handles only name the folder and the service; each operation takes
 * the folder lock, reads the definition again and calls refresh, which checks whether the recorded
 * process still lives, settles how it ended, sends SIGKILL after an overdue stop and writes any
 * change back. Start launches the process and writes a fresh record; controls send signals and
 * mark the record so later refreshes report pending, paused or stopped states. The registry calls
 * answer only a service's `Start` value, read from its definition.
 */
#include "platform/service_manager_api.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/simulated/service_folder.h"
#include "platform/simulated/service_manager.h"
#include "platform/simulated/service_process.h"

namespace vyn::platform {
namespace {

using detail::FolderLock;
using detail::own;
using detail::ServiceDefinition;
using detail::ServiceRecord;

constexpr std::string_view services_key = "SYSTEM\\CurrentControlSet\\Services\\";

class SimulatedScm : public ScmHandle {
 public:
  // The folder is empty when no folder was configured; every operation then finds no service.
  explicit SimulatedScm(std::string services) : folder(std::move(services)) {}
  const std::string folder;
};

// Names a service of a folder; the definition is read again under the lock at every use.
class SimulatedService : public ServiceHandle, public RegistryKey {
 public:
  SimulatedService(std::string services, std::string service_name)
      : folder(std::move(services)), name(std::move(service_name)) {}
  const std::string folder;
  const std::string name;
};

std::int64_t monotonic_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole milliseconds: 2 s and 345,000,000 ns give 2345.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Pairs the pid with the start_ticks recorded at launch, for is_alive and signal_group.
detail::ProcessId process_of(const ServiceRecord& record) {
  return {record.pid, record.start_ticks};
}

class SimulatedServiceManager : public ServiceManagerApi {
 public:
  // Filling the defaults here lets every later call invoke both functions without checks.
  explicit SimulatedServiceManager(SimulatedServiceOptions options) : options_(std::move(options)) {
    if (!options_.clock_ms) options_.clock_ms = monotonic_ms;
    if (!options_.write_line) options_.write_line = detail::write_standard_output;
  }

  std::unique_ptr<ScmHandle> open_sc_manager(const std::optional<std::string>& machine,
                                             const std::optional<std::string>& database) override {
    // Any remote machine is refused; an empty name counts as this machine.
    if (machine && !machine->empty()) {
      throw ServiceManagerError("OpenSCManager " + *machine, scm::error_rpc_server_unavailable,
                                service_error_text(scm::error_rpc_server_unavailable));
    }
    if (database && !detail::equal_ignoring_ascii_case(*database, "ServicesActive")) {
      throw ServiceManagerError("OpenSCManager " + *database, scm::error_database_does_not_exist,
                                service_error_text(scm::error_database_does_not_exist));
    }
    // An empty folder is accepted and yields a manager with no services.
    if (!options_.folder.empty() && !std::filesystem::is_directory(options_.folder)) {
      throw ServiceManagerError("OpenSCManager", scm::error_file_not_found,
                                "the services folder " + options_.folder + " does not exist");
    }
    return std::make_unique<SimulatedScm>(options_.folder);
  }

  // Each entry's status comes from refresh, so listing also records ended processes and can
  // SIGKILL overdue ones; the lock spans the whole listing.
  std::vector<ServiceEntry> enum_services_status(ScmHandle& manager) override {
    const auto& folder = own<SimulatedScm>(manager).folder;
    if (folder.empty()) return {};
    const FolderLock lock(folder);
    std::vector<ServiceEntry> entries;
    for (const auto& definition : detail::read_definitions(folder)) {
      entries.push_back({definition.name, definition.display_name, refresh(folder, definition)});
    }
    return entries;
  }

  std::unique_ptr<ServiceHandle> open_service(ScmHandle& manager,
                                              const std::string& service_name) override {
    const auto& folder = own<SimulatedScm>(manager).folder;
    // find takes the lock itself, so none is held here.
    const auto definition = folder.empty() ? std::nullopt : find(folder, service_name);
    if (!definition) refuse("OpenService " + service_name, scm::error_service_does_not_exist);
    // The handle keeps the definition's own spelling of the name, not the caller's.
    return std::make_unique<SimulatedService>(folder, definition->name);
  }

  void start_service(ServiceHandle& handle) override {
    const auto& service = own<SimulatedService>(handle);
    const FolderLock lock(service.folder);
    const auto definition = existing(service, "StartService");
    // Refreshing first lets a process that has died count as stopped before this check. The
    // disabled check comes second, so a running disabled service reports already running.
    if (refresh(service.folder, definition).current_state != scm::stopped) {
      refuse("StartService " + service.name, scm::error_service_already_running);
    }
    if (definition.start_type == scm::disabled) {
      refuse("StartService " + service.name, scm::error_service_disabled);
    }
    const auto process = detail::launch_detached(definition.command, service.folder,
                                                 detail::log_path(service.folder, definition.id),
                                                 detail::exit_path(service.folder, definition.id));
    // A fresh record drops the exit codes and flags of the previous run.
    ServiceRecord record;
    record.pid = process.pid;
    record.start_ticks = process.start_ticks;
    // The base for start_delay_ms: started at 10000 with a delay of 1000, the service reads
    // START_PENDING until the clock reaches 11000.
    record.started_ms = options_.clock_ms();
    detail::write_record(service.folder, definition.id, record);
  }

  ServiceStatus control_service(ServiceHandle& handle, std::uint32_t control) override {
    const auto& service = own<SimulatedService>(handle);
    const FolderLock lock(service.folder);
    const auto definition = existing(service, "ControlService");
    const std::string operation =
        "ControlService " + service.name + " (control " + std::to_string(control) + ")";
    const auto status = refresh(service.folder, definition);
    // Interrogate answers the refreshed status without any of the checks below, even when stopped.
    if (control == scm::control_interrogate) return status;
    if (status.current_state == scm::stopped) refuse(operation, scm::error_service_not_active);
    if (status.current_state == scm::start_pending || status.current_state == scm::stop_pending) {
      refuse(operation, scm::error_service_cannot_accept_ctrl);
    }
    // Controls other than stop, pause and continue need 0, which no mask matches, so they are
    // always refused. With the default 0x5 a pause is refused; 0x7 accepts it.
    const std::uint32_t needed = control == scm::control_stop ? scm::accept_stop
                                 : control == scm::control_pause || control == scm::control_continue
                                     ? scm::accept_pause_continue
                                     : 0;
    if ((definition.controls_accepted & needed) == 0) {
      refuse(operation, scm::error_invalid_service_control);
    }

    auto record = detail::read_record(service.folder, definition.id);
    const auto process = process_of(record);
    if (control == scm::control_stop) {
      detail::signal_group(process, SIGTERM);
      detail::signal_group(process, SIGCONT);  // a paused process must run to see SIGTERM
      // From now on refresh reports STOP_PENDING until the process is gone, and counts the stop
      // timeout from stop_requested_ms.
      record.stopping = true;
      record.stop_requested_ms = options_.clock_ms();
      record.paused = false;
    } else {
      detail::signal_group(process, control == scm::control_pause ? SIGSTOP : SIGCONT);
      record.paused = control == scm::control_pause;
    }
    detail::write_record(service.folder, definition.id, record);
    // The answer comes from a fresh refresh, so a process that ended at once already reads
    // STOPPED.
    return refresh(service.folder, definition);
  }

  ServiceStatus query_service_status(ServiceHandle& handle) override {
    const auto& service = own<SimulatedService>(handle);
    const FolderLock lock(service.folder);
    return refresh(service.folder, existing(service, "QueryServiceStatus"));
  }

  void change_service_config(ServiceHandle& handle, const ServiceConfigChange& change) override {
    const auto& service = own<SimulatedService>(handle);
    const FolderLock lock(service.folder);
    const auto definition = existing(service, "ChangeServiceConfig");
    // The range check comes before any write, so a refused change leaves the file untouched.
    if (change.start_type != scm::no_change) {
      if (change.start_type > scm::disabled) {
        refuse("ChangeServiceConfig " + service.name, scm::error_invalid_parameter);
      }
      detail::rewrite_definition(definition, "start_type", std::to_string(change.start_type));
    }
    // The file is rewritten only when the name really changes.
    if (change.display_name && *change.display_name != definition.display_name) {
      detail::rewrite_definition(definition, "display_name", *change.display_name);
    }
  }

  std::unique_ptr<RegistryKey> reg_open_key(const std::string& path) override {
    const std::string operation = "RegOpenKeyEx HKEY_LOCAL_MACHINE\\" + path;
    // The prefix matches without regard to case and must be followed by a name, which is looked up
    // as the service: "SYSTEM\CurrentControlSet\Services\VYNAgent" looks up "VYNAgent", while a
    // deeper key such as "...\VYNAgent\Parameters" finds nothing.
    const bool under_services =
        path.size() > services_key.size() &&
        detail::equal_ignoring_ascii_case(std::string_view(path).substr(0, services_key.size()),
                                          services_key);
    if (!under_services || options_.folder.empty()) refuse(operation, scm::error_file_not_found);
    const auto definition = find(options_.folder, path.substr(services_key.size()));
    if (!definition) refuse(operation, scm::error_file_not_found);
    return std::make_unique<SimulatedService>(options_.folder, definition->name);
  }

  std::uint32_t reg_query_dword(RegistryKey& key, const std::string& value_name) override {
    const auto& service = own<SimulatedService>(key);
    const std::string operation = "RegQueryValueEx " + service.name + "\\" + value_name;
    if (!detail::equal_ignoring_ascii_case(value_name, "Start")) {
      refuse(operation, scm::error_file_not_found);
    }
    // Read again at each query, so a start type set through ChangeServiceConfig shows at once.
    const auto definition = find(service.folder, service.name);
    if (!definition) refuse(operation, scm::error_file_not_found);
    return definition->start_type;
  }

  void reg_close_key(std::unique_ptr<RegistryKey> key) override { key.reset(); }

  void sleep_half_second() override { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

  void write_line(const std::string& line) override { options_.write_line(line); }

 private:
  [[noreturn]] static void refuse(const std::string& operation, std::uint32_t code) {
    throw ServiceManagerError(operation, code, service_error_text(code));
  }

  // Takes the lock itself; calling it while this process holds the lock would wait on that lock,
  // so locked paths use existing instead.
  std::optional<ServiceDefinition> find(const std::string& folder, std::string_view name) {
    const FolderLock lock(folder);
    return detail::find_definition(folder, name);
  }

  // The definition behind an open handle (the caller holds the lock); a definition removed since
  // the handle was opened reads as a deleted service.
  ServiceDefinition existing(const SimulatedService& service, const std::string& operation) {
    auto definition = detail::find_definition(service.folder, service.name);
    if (!definition) refuse(operation + " " + service.name, scm::error_service_does_not_exist);
    return std::move(*definition);
  }

  // Brings the record up to date with its process and answers the status (lock held): a process
  // that is gone means STOPPED, and one that outlives its stop's grace gets SIGKILL.
  ServiceStatus refresh(const std::string& folder, const ServiceDefinition& definition) {
    auto record = detail::read_record(folder, definition.id);
    // The record is written back only when something changed, so most queries write nothing.
    const auto before = record;
    const std::int64_t now = options_.clock_ms();
    ServiceStatus status;
    status.service_type = definition.service_type;
    status.current_state = scm::stopped;
    if (record.pid != 0 && !detail::is_alive(process_of(record))) {
      record = ended(folder, definition, record);
    }
    if (record.pid == 0) {
      status.current_state = scm::stopped;
      status.win32_exit_code = record.win32_exit_code;
      status.service_specific_exit_code = record.service_exit_code;
    } else if (record.stopping) {
      // SIGKILL is sent once: stop asked for at 20000 with a timeout of 5000, the first look at
      // 25000 or later kills, and `killed` prevents a repeat.
      if (!record.killed && now - record.stop_requested_ms >= definition.stop_timeout_ms) {
        detail::signal_group(process_of(record), SIGKILL);
        record.killed = true;
      }
      status.current_state = scm::stop_pending;
    } else if (record.paused) {
      status.current_state = scm::paused;
    } else if (now - record.started_ms < definition.start_delay_ms) {
      status.current_state = scm::start_pending;
    } else {
      status.current_state = scm::running;
    }
    // Controls are reported only in the running and paused states, as in the Windows service
    // status.
    if (status.current_state == scm::running || status.current_state == scm::paused) {
      status.controls_accepted = definition.controls_accepted;
    }
    if (record != before) detail::write_record(folder, definition.id, record);
    return status;
  }

  // The record of a service whose process is gone. A stop that was asked for ends cleanly;
  // otherwise the exit codes tell how the process ended, as Windows tells a service's own end.
  static ServiceRecord ended(const std::string& folder, const ServiceDefinition& definition,
                             const ServiceRecord& record) {
    ServiceRecord stopped;
    // A requested stop gives the default record, which write_record stores by removing the state
    // file.
    if (record.stopping) return stopped;
    // The keeper writes the note right after the process ends: a moment's wait covers the gap.
    std::optional<int> status;
    // At most 20 reads with 19 waits of 5 ms between them, about 95 ms in all.
    for (int attempt = 0; attempt < 20 && !status; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      status =
          detail::read_exit_status(detail::exit_path(folder, definition.id), process_of(record));
    }
    // Exit status 0 gives two zero codes, the default record; status 3 gives 1066 with 3 as the
    // service-specific code.
    if (status && WIFEXITED(*status)) {
      const int code = WEXITSTATUS(*status);
      stopped.win32_exit_code = code == 0 ? 0 : scm::error_service_specific_error;
      stopped.service_exit_code = static_cast<std::uint32_t>(code);
    } else {
      stopped.win32_exit_code = scm::error_process_aborted;  // killed, or its keeper was
    }
    return stopped;
  }

  SimulatedServiceOptions options_;
};

}  // namespace

std::unique_ptr<ServiceManagerApi> make_simulated_service_manager(SimulatedServiceOptions options) {
  return std::make_unique<SimulatedServiceManager>(std::move(options));
}

// When the variable is unset the folder is empty and no service exists; the clock falls back to
// CLOCK_MONOTONIC.
std::unique_ptr<ServiceManagerApi> make_service_manager_api(LineWriter write_line) {
  const char* folder = std::getenv(services_dir_variable);
  return make_simulated_service_manager(
      {folder != nullptr ? folder : "", {}, std::move(write_line)});
}

}  // namespace vyn::platform
