#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vyn::test {

struct PythonInterpreter {
  std::string name;  // readable, for test names
  std::string path;
};

// The system python3 and every CPython 3.x that pyenv holds.
std::vector<PythonInterpreter> find_python_interpreters();

// tests/peers/status_server.py running under one interpreter; killed when this goes.
class PythonPeer {
 public:
  PythonPeer(const std::string& python, const std::vector<std::string>& args);
  ~PythonPeer();
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  std::uint16_t port() const { return port_; }
  void stop();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace vyn::test
