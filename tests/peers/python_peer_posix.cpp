/*
 * Starts Python helpers for tests. find_python_interpreters lists the system python3 and pyenv's
 * 3.x builds, sorted by name. PythonPeer forks an interpreter running status_server.py with its
 * standard output piped back, and reads the first line, PORT n, to learn the port. stop kills and
 * reaps the child and closes the pipe; the destructor calls it.
 */
#include "peers/python_peer_posix.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vyn::test {

std::vector<PythonInterpreter> find_python_interpreters() {
  std::vector<PythonInterpreter> found;
  if (std::filesystem::exists("/usr/bin/python3")) found.push_back({"system", "/usr/bin/python3"});
  const char* home = std::getenv("PYENV_ROOT");
  // PYENV_ROOT wins; otherwise $HOME/.pyenv, or /root/.pyenv when HOME is unset.
  const std::filesystem::path root =
      home ? std::filesystem::path(home)
           : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/root") / ".pyenv";
  std::error_code error;
  std::vector<PythonInterpreter> pyenv;
  // With the error_code overload, a missing versions folder yields no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(root / "versions", error)) {
    const std::string version = entry.path().filename().string();
    const auto python = entry.path() / "bin" / "python3";
    if (version.starts_with("3.") && std::filesystem::exists(python)) {
      std::string name = "pyenv_" + version;
      std::replace(name.begin(), name.end(), '.', '_');
      pyenv.push_back({name, python.string()});
    }
  }
  // directory_iterator's order is unspecified; sorting fixes the order of the interpreters listed.
  std::sort(pyenv.begin(), pyenv.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  found.insert(found.end(), pyenv.begin(), pyenv.end());
  return found;
}

PythonPeer::PythonPeer(const std::string& python, const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const std::string script = std::string(VYN_SOURCE_DIR) + "/tests/peers/status_server.py";
  std::vector<std::string> words{python, "-u", script};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  // In the child, stdout becomes the pipe, and _exit(127) ends a child whose execv failed.
  if (pid_ == 0) {
    ::dup2(pipe_ends[1], 1);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  // The parent closed its copy of the write end above, so read sees end of file once the child
  // exits.
  output_ = pipe_ends[0];
  std::string line;
  // Reads until a newline arrives. A 20-second poll timeout, an error or end of file stops it
  // early.
  while (line.find('\n') == std::string::npos) {
    pollfd entry{output_, POLLIN, 0};
    char buffer[64];
    if (::poll(&entry, 1, 20000) <= 0) break;
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  if (!line.starts_with("PORT ")) {
    stop();
    throw std::runtime_error(python + " did not start the status server: '" + line + "'");
  }
  // For "PORT 41234" and a newline, stoi reads 41234 and stops at the newline.
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

PythonPeer::~PythonPeer() { stop(); }

void PythonPeer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Reset, so a second stop, such as the destructor's after an explicit one, does nothing.
    pid_ = -1;
  }
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
}

}  // namespace vyn::test
