#include "service/db_logger.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>

#include "diagnostics/program_log.h"

namespace vyn::service {
namespace {

constexpr const char* logger_name = "db_manager";

// Serialises the look-up and creation, which spdlog's registry does not do as one step.
std::mutex& registry_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::shared_ptr<spdlog::logger> db_logger() {
  const std::lock_guard guard(registry_lock());
  if (auto logger = spdlog::get(logger_name)) return logger;
  auto logger = spdlog::stderr_logger_mt(logger_name);
  logger->set_pattern("%v");
  diagnostics::feed_program_log(*logger);  // and the program's own log, when it has one
  return logger;
}

ScopedDbLogger::ScopedDbLogger(std::shared_ptr<spdlog::logger> logger) {
  const std::lock_guard guard(registry_lock());
  previous_ = spdlog::get(logger_name);
  spdlog::drop(logger_name);
  // The stand-in answers to the name whatever it was created as.
  spdlog::register_logger(logger->clone(logger_name));
}

ScopedDbLogger::~ScopedDbLogger() {
  try {
    const std::lock_guard guard(registry_lock());
    spdlog::drop(logger_name);
    if (previous_) spdlog::register_logger(previous_);
  } catch (const std::exception&) {
    // Not put back: db_logger() makes the logger anew when next asked.
  }
}

}  // namespace vyn::service
