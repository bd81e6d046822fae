#pragma once

#include <memory>
#include <string_view>

namespace vyn::platform {

// A system-wide name that exists exactly as long as the process holding it runs: a named mutex
// on Windows, an abstract-namespace Unix socket elsewhere.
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
