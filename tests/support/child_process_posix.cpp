/*
 * Runs a program, or a function, in a forked child and collects its standard output and error
 * through two pipes. It polls both pipes until the child closes them or the deadline passes. It
 * then kills a child that overran and reaps it for its exit status. run_program and run_forked
 * differ only in what the child does.
 */
#include "support/child_process_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace vyn::test {
namespace {

using Clock = std::chrono::steady_clock;

// Loops because write may take only part of the text. An error or a zero-byte write ends it
// quietly.
void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

// Forks; the child runs `child` with the write ends of its output and error pipes and never
// returns. The parent collects both outputs until the child closes them or the deadline passes.
ChildRun run_child(const std::function<void(int out, int err)>& child,
                   std::chrono::milliseconds timeout) {
  ChildRun run;
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends out of an exec'd program. The dup2 copies onto 1 and 2 do
  // not carry the flag, so they survive.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // If child returns, as after a failed execv, the process exits with 127 instead of running the
    // parent's code.
    child(out[1], err[1]);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const Clock::time_point deadline = Clock::now() + timeout;
  pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  for (int open_ends = 2; pid > 0 && open_ends > 0;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      break;
    }
    const int ready = ::poll(ends, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ends[i].fd = -1;
        --open_ends;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  if (pid <= 0) return run;
  // A timed-out child is killed before the wait, so waitpid does not block. status stays -1 for it
  // and for any abnormal end.
  if (run.timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !run.timed_out) {
    run.status = WEXITSTATUS(status);
  }
  return run;
}

}  // namespace

// The copy gives writable char* buffers for execv's argument array, which ends with a null
// pointer.
ChildRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return run_child(
      [&](int out, int err) {
        if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        ::execv(pointers[0], pointers.data());
      },
      timeout);
}

ChildRun run_forked(const std::function<int(std::string& output)>& body,
                    std::chrono::milliseconds timeout) {
  return run_child(
      [&](int out, int err) {
        std::string output;
        // 98 is the status when body throws. Its message goes to standard error, and any partial
        // output is still written.
        int status = 98;
        try {
          status = body(output);
        } catch (const std::exception& error) {
          write_all(err, error.what());
        }
        write_all(out, output);
        ::_exit(status);
      },
      timeout);
}

}  // namespace vyn::test
