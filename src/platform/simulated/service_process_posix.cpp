#include "platform/simulated/service_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/descriptor_posix.h"
#include "platform/files.h"
#include "platform/service_manager_api.h"
#include "platform/simulated/service_folder.h"

namespace vyn::platform::detail {
namespace {

struct ProcStat {
  char state = '?';
  std::uint64_t start_ticks = 0;
};

// State and start time (fields 3 and 22 of /proc/PID/stat; the name before them may hold blanks).
std::optional<ProcStat> read_proc_stat(std::int64_t pid) {
  const auto text = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return std::nullopt;
  const auto name_end = text->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(text->substr(name_end + 1));
  ProcStat stat;
  fields >> stat.state;
  std::string skipped;
  for (int field = 4; field < 22; ++field) fields >> skipped;
  fields >> stat.start_ticks;
  if (!fields) return std::nullopt;
  return stat;
}

[[noreturn]] void fail(const std::string& what, int code) {
  throw ServiceManagerError(what, windows_code_of_errno(code), std::strerror(code));
}

bool read_exactly(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    return got == static_cast<ssize_t>(size);
  }
}

// Closes every descriptor from 3 up except `keep` (only async-signal-safe calls).
void close_other_descriptors(int keep, int limit) {
  if (::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0 &&
      ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0) {
    return;
  }
  for (int fd = 3; fd < limit; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// What the keeper writes, in one piece, when the program has ended.
struct ExitNote {
  std::int64_t pid;
  int status;
};

}  // namespace

ProcessId launch_detached(const std::vector<std::string>& command, const std::string& folder,
                          const std::string& log_file, const std::string& exit_file) {
  // Everything the new processes need is made before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  Descriptor log(::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (log.get() < 0) fail(log_file, errno);
  Descriptor null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (null_input.get() < 0) fail("/dev/null", errno);
  // Emptied now: whatever an earlier run of the service left there is not this run's end.
  Descriptor exit_note(::open(exit_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (exit_note.get() < 0) fail(exit_file, errno);
  int pid_pipe[2];
  int exec_pipe[2];
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) fail("pipe", errno);
  Descriptor pid_read(pid_pipe[0]), pid_write(pid_pipe[1]);
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) fail("pipe", errno);
  Descriptor exec_read(exec_pipe[0]), exec_write(exec_pipe[1]);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  rlimit files{};
  const int descriptor_limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                                   ? static_cast<int>(files.rlim_cur)
                                   : 65536;
  const auto plain_signals = [&] {
    ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  };

  const pid_t middle = ::fork();
  if (middle < 0) fail("fork", errno);
  if (middle == 0) {
    // The middle process only makes the session and ends, so the service belongs to no caller.
    ::setsid();
    const pid_t keeper = ::fork();
    if (keeper < 0) {
      const pid_t failed = -errno;
      [[maybe_unused]] const auto ignored = ::write(pid_write.get(), &failed, sizeof failed);
    }
    if (keeper != 0) ::_exit(0);
    // The keeper: the program's parent, so that it learns how the program ended.
    plain_signals();  // SIGCHLD ignored by the caller would leave nothing to wait for
    pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      ::dup2(null_input.get(), 0);
      ::dup2(log.get(), 1);
      ::dup2(log.get(), 2);
      close_other_descriptors(exec_write.get(), descriptor_limit);
      int code = ::chdir(folder.c_str()) == 0 ? 0 : errno;
      if (code == 0) {
        ::execvp(argv[0], argv.data());
        code = errno;
      }
      [[maybe_unused]] const auto ignored = ::write(exec_write.get(), &code, sizeof code);
      ::_exit(127);
    }
    if (child < 0) child = -errno;
    [[maybe_unused]] const auto ignored = ::write(pid_write.get(), &child, sizeof child);
    if (child < 0) ::_exit(0);
    // Holds nothing of the caller's (its pipes, locks and terminal) while the program runs.
    ::dup2(null_input.get(), 0);
    ::dup2(null_input.get(), 1);
    ::dup2(null_input.get(), 2);
    close_other_descriptors(exit_note.get(), descriptor_limit);
    ExitNote note{child, 0};
    while (::waitpid(child, &note.status, 0) < 0 && errno == EINTR) {
    }
    [[maybe_unused]] const auto written = ::write(exit_note.get(), &note, sizeof note);
    ::_exit(0);
  }

  ::close(pid_write.release());
  ::close(exec_write.release());
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t child = 0;
  if (!read_exactly(pid_read.get(), &child, sizeof child)) fail("fork", ECHILD);
  if (child < 0) fail("fork", -child);
  int exec_error = 0;
  if (read_exactly(exec_read.get(), &exec_error, sizeof exec_error)) {
    fail("cannot run " + command.front(), exec_error);
  }
  const auto stat = read_proc_stat(child);
  return ProcessId{child, stat ? stat->start_ticks : 0};
}

std::optional<int> read_exit_status(const std::string& exit_file, const ProcessId& process) {
  const auto text = read_file(exit_file);
  if (!text || text->size() != sizeof(ExitNote)) return std::nullopt;
  ExitNote note{};
  std::memcpy(&note, text->data(), sizeof note);
  if (note.pid != process.pid) return std::nullopt;
  return note.status;
}

bool is_alive(const ProcessId& process) {
  if (process.pid <= 1) return false;
  const auto stat = read_proc_stat(process.pid);
  if (!stat || stat->state == 'Z' || stat->state == 'X') return false;
  return process.start_ticks == 0 || stat->start_ticks == process.start_ticks;
}

void signal_group(const ProcessId& process, int signal) {
  // Never 0 or 1: kill(-0) would signal the caller's own group.
  if (process.pid > 1) ::kill(static_cast<pid_t>(-process.pid), signal);
}

}  // namespace vyn::platform::detail
