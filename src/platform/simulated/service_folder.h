#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files of the simulated services' folder (see service_manager.h); POSIX only.
namespace vyn::platform::detail {

struct ServiceDefinition {
  std::string path;  // the definition file
  std::string id;    // its name without ".service": names the state and log files
  std::string name;
  std::string display_name;
  std::vector<std::string> command;
  std::uint32_t start_type = 3;
  std::uint32_t service_type = 0x10;
  std::uint32_t controls_accepted = 0x5;
  std::int64_t start_delay_ms = 1000;
  std::int64_t stop_timeout_ms = 5000;
};

// What the folder remembers of a started service.
struct ServiceRecord {
  std::int64_t pid = 0;  // 0: not started
  std::uint64_t start_ticks = 0;
  std::int64_t started_ms = 0;
  bool stopping = false;  // a stop was asked for at stop_requested_ms
  std::int64_t stop_requested_ms = 0;
  bool paused = false;
  bool killed = false;
  // How the last run ended, as SERVICE_STATUS tells it; kept while the service is stopped.
  std::uint32_t win32_exit_code = 0;
  std::uint32_t service_exit_code = 0;
  bool operator==(const ServiceRecord&) const = default;
};

// Every definition in the folder, in file-name order. A file that does not follow the format,
// or two files with one name, fail with ServiceManagerError naming the file and line.
std::vector<ServiceDefinition> read_definitions(const std::string& folder);

// The definition whose short name is `name` without regard to ASCII case, if any.
std::optional<ServiceDefinition> find_definition(const std::string& folder, std::string_view name);

// Sets `key` to `value` in the definition file, keeping every other line as it is.
void rewrite_definition(const ServiceDefinition& definition, std::string_view key,
                        std::string_view value);

ServiceRecord read_record(const std::string& folder, const std::string& id);
// Writes the record, or removes it when the service is not started and ended cleanly.
void write_record(const std::string& folder, const std::string& id, const ServiceRecord& record);

std::string log_path(const std::string& folder, const std::string& id);
// Where the keeper of the service's process notes how it ended.
std::string exit_path(const std::string& folder, const std::string& id);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The Windows error code closest to an errno value.
std::uint32_t windows_code_of_errno(int code);

// Holds the folder's lock (.lock) while it lives.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace vyn::platform::detail
