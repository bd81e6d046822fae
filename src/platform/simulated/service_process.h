#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The processes behind simulated services (POSIX only).
namespace vyn::platform::detail {

// A process told apart from a later one that reuses its pid by its start time.
struct ProcessId {
  std::int64_t pid = 0;
  std::uint64_t start_ticks = 0;
};

// Starts `command` detached from the caller: its own session and process group (the group's
// id is its pid), working folder `folder`, no descriptor of the caller's, output appended to
// `log_file`. A small keeper process, the program's parent, waits for it and writes its pid and
// wait status to `exit_file` when it ends (see read_exit_status). Returns once the program runs;
// a program that cannot be run throws ServiceManagerError with the Windows code of the reason
// (2 not found, 5 denied, ...).
ProcessId launch_detached(const std::vector<std::string>& command, const std::string& folder,
                          const std::string& log_file, const std::string& exit_file);

// The wait status (as waitpid gives it) that the keeper of `process` wrote to `exit_file`, or
// none while it has written nothing for that process.
std::optional<int> read_exit_status(const std::string& exit_file, const ProcessId& process);

// True while the process lives (a zombie counts as gone).
bool is_alive(const ProcessId& process);

// Sends `signal` to the process group that launch_detached made.
void signal_group(const ProcessId& process, int signal);

}  // namespace vyn::platform::detail
