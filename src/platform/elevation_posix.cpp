/*
 * On POSIX, admin means effective uid 0, and elevation goes through pkexec found on PATH. The
 * parameter string is split back into words at blanks, so an argument containing a blank becomes
 * several words, all passed after the executable. spawn_detached forks twice so the started
 * program is no child of this process, and it reports an exec failure through a close-on-exec
 * pipe.
 */
#include "platform/elevation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vyn::platform {
namespace {

// The first executable `name` along PATH, or empty.
std::string find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    // find returns npos when no colon remains, and min turns that into the end of the string.
    const std::size_t end = std::min(folders.find(':'), folders.size());
    std::string candidate(folders.substr(0, end));
    folders.remove_prefix(std::min(end + 1, folders.size()));
    // Empty PATH entries, from "::" or a leading or trailing colon, are skipped.
    if (candidate.empty()) continue;
    candidate += '/';
    candidate.append(name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::vector<std::string> split_on_blanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    // Runs of blanks give no empty words.
    if (end > pos) words.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// Starts `argv` in a new session as a grandchild, so nobody has to wait for it; a failed exec
// comes back as its errno through a pipe that closes on a successful one.
int spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);

  int report[2];
  // With O_CLOEXEC, a successful execv closes the write end, so the parent's read sees end of
  // file.
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return code;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execv(pointers[0], pointers.data());
      const int code = errno;
      [[maybe_unused]] const ssize_t ignored = ::write(report[1], &code, sizeof code);
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int code = errno;
      [[maybe_unused]] const ssize_t ignored = ::write(report[1], &code, sizeof code);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  // Only the intermediate child is reaped; it exits right after forking, so this wait does not
  // wait for the program.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A full errno value means the exec or the second fork failed; end of file or a short read
  // counts as success.
  return got == static_cast<ssize_t>(sizeof code) ? code : 0;
}

}  // namespace

bool is_user_admin() { return ::geteuid() == 0; }

RelaunchResult relaunch_elevated(const std::string& executable, const std::string& parameters) {
  const std::string pkexec = find_on_path("pkexec");
  if (pkexec.empty()) {
    return {false,
            "cannot start the program as root: pkexec was not found on PATH; start it as root, "
            "or with the last argument noadmin"};
  }
  std::vector<std::string> argv{pkexec, executable};
  for (std::string& word : split_on_blanks(parameters)) argv.push_back(std::move(word));
  if (const int code = spawn_detached(argv); code != 0) {
    return {false, "cannot start " + pkexec + ": " + std::strerror(code)};
  }
  return {true, {}};
}

}  // namespace vyn::platform
