/*
 * Forks a child that drops to user and group 65534 when running as root, runs body and sends its
 * output back through a pipe. The parent reads that output to end of file and then collects the
 * exit status.
 */
#include "support/unprivileged_posix.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vyn::test {

ChildOutcome run_as_unprivileged_user(const std::function<int(std::string& output)>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {-1, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    constexpr uid_t nobody = 65534;
    // Group before user, because after setuid the group can no longer change; exit status 99 marks
    // a failed drop.
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(99);
    std::string output;
    int status = 98;
    try {
      status = body(output);
    } catch (const std::exception& error) {
      output += error.what();
    }
    for (std::size_t done = 0; done < output.size();) {
      const ssize_t wrote = ::write(pipe_ends[1], output.data() + done, output.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(status);
  }
  ::close(pipe_ends[1]);
  ChildOutcome outcome{-1, {}};
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    outcome.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  // status stays -1 when fork failed or the child did not exit normally.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace vyn::test
