#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

namespace vyn::diagnostics {

// The configuration manager's own log in the data folder, beside the agent's logs: UTF-8, one
// line per event with its time and level, rotated at 1 MB with 3 older files kept
// (config_manager.1.log is the newest of them).
inline constexpr const char* program_log_name = "config_manager.log";
inline constexpr std::size_t program_log_rotate_bytes = 1024 * 1024;
inline constexpr std::size_t program_log_kept_files = 3;

// Opens (appending to) the program log in `folder`, which must exist: the log never creates the
// data folder. The log and each file a rotation starts are used only through the handle checked
// when they were opened (platform::LogFile: no link followed, a regular file with one link that
// is the program's own, a new one its owner's alone). Answers why when the log cannot be opened;
// the program then goes on without it. Until it is opened, and after close_program_log, every
// event below is dropped; when the log stops later (a full disk, a rotation that cannot create
// its new file) the reason goes to standard error once.
std::optional<std::string> open_program_log(const std::string& folder,
                                            std::size_t rotate_bytes = program_log_rotate_bytes);
void close_program_log();
bool program_log_is_open();

// One event. A text of several lines becomes one line, its lines joined by " | ", and every other
// control character is written out (platform::utf8::escape_controls). A failure to
// write (disk full, file gone) is swallowed: the log never stops the program.
void log_info(std::string_view text);
void log_warning(std::string_view text);
void log_error(std::string_view text);

// Makes the program log one more destination of `logger` (another library's named logger),
// whatever that logger's own pattern; harmless while the log is closed.
void feed_program_log(spdlog::logger& logger);

// Opens the program log for the life of a scope (a command run with --log).
class ScopedProgramLog {
 public:
  explicit ScopedProgramLog(const std::string& folder) : failure_(open_program_log(folder)) {}
  ~ScopedProgramLog() { close_program_log(); }
  ScopedProgramLog(const ScopedProgramLog&) = delete;
  ScopedProgramLog& operator=(const ScopedProgramLog&) = delete;
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  std::optional<std::string> failure_;
};

}  // namespace vyn::diagnostics
