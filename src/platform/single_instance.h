#pragma once

#include <memory>
#include <string_view>

namespace vyn::platform {

// A name of the user's session that exists exactly as long as the process holding it runs: a
// named mutex in the session's namespace on Windows; elsewhere an abstract-namespace Unix socket
// whose name carries the user id and the session's runtime folder ($XDG_RUNTIME_DIR), so that a
// process given a runtime folder of its own (a test) has names of its own.
class SingleInstance {
 public:
  explicit SingleInstance(std::string_view name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another process held the name already when this one was created.
  bool already_running() const;
  // Gives the name up early (before starting an elevated copy of the program).
  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vyn::platform
