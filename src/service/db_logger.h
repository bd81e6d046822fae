#pragma once

#include <memory>

namespace spdlog {
class logger;
}

namespace vyn::service {

// The logger `db_manager` of the database layer: the one registered under that name, or, when
// nobody has configured one, a new one that writes the bare message text to standard error.
std::shared_ptr<spdlog::logger> db_logger();

// Stands `logger` in for `db_manager` while it lives and puts the previous one back afterwards
// (for a command that reports database failures itself, and for tests).
class ScopedDbLogger {
 public:
  explicit ScopedDbLogger(std::shared_ptr<spdlog::logger> logger);
  ~ScopedDbLogger();
  ScopedDbLogger(const ScopedDbLogger&) = delete;
  ScopedDbLogger& operator=(const ScopedDbLogger&) = delete;

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace vyn::service
