#include "diagnostics/program_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "platform/text_codec.h"

namespace vyn::diagnostics {
namespace {

constexpr const char* pattern = "%Y-%m-%d %H:%M:%S.%e [%l] %n: %v";

// The one program-log destination that every logger writing to the log shares. It exists from
// the start and holds a file only while the log is open; it keeps its own pattern whatever its
// loggers ask for, writes each event as one line, and swallows every failure of the file.
class ProgramLogSink final : public spdlog::sinks::sink {
 public:
  void open(std::shared_ptr<spdlog::sinks::sink> file) {
    file->set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
    const std::lock_guard guard(lock_);
    file_ = std::move(file);
  }
  void close() {
    const std::lock_guard guard(lock_);
    file_.reset();
  }
  bool is_open() {
    const std::lock_guard guard(lock_);
    return file_ != nullptr;
  }

  void log(const spdlog::details::log_msg& msg) override {
    const std::lock_guard guard(lock_);
    if (!file_) return;
    const std::string text = one_line(std::string_view(msg.payload.data(), msg.payload.size()));
    spdlog::details::log_msg line = msg;
    line.payload = text;
    try {
      file_->log(line);
      // Each event reaches the file at once: the log matters most when the program dies.
      file_->flush();
    } catch (...) {
      // Full disk, a file taken away: the event is lost, the program goes on.
    }
  }
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  static std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += " | ";
    }
    return line;
  }

  std::mutex lock_;
  std::shared_ptr<spdlog::sinks::sink> file_;
};

std::shared_ptr<ProgramLogSink> program_sink() {
  static const auto sink = std::make_shared<ProgramLogSink>();
  return sink;
}

// Not registered with spdlog: nobody else may replace or drop it.
spdlog::logger& program_logger() {
  static spdlog::logger logger("config_manager", program_sink());
  return logger;
}

}  // namespace

std::optional<std::string> open_program_log(const std::string& folder, std::size_t rotate_bytes) {
  // The file sink would create a missing folder; the data folder is never created.
  if (!platform::path_exists(folder)) return "the folder " + folder + " does not exist";
  const std::string path = platform::join_path(folder, program_log_name);
  // The C library's open would wait for a reader of a pipe for ever. (A device will do: a log
  // sent to the null device is one that is not kept.)
  if (platform::is_pipe(path)) return "cannot open " + path + ": it is a pipe, not a file";
  try {
    // spdlog opens narrow names with the C library, which reads them in the system code page.
    // The log is its owner's alone: the sink only ever opens `path` (anew after a rotation too),
    // which is created so before each opening.
    spdlog::file_event_handlers events;
    events.before_open = [path](const spdlog::filename_t&) {
      platform::create_owner_only_file(path);
    };
    auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        platform::encode_system_text(path), rotate_bytes, program_log_kept_files, false, events);
    program_sink()->open(std::move(file));
    return std::nullopt;
  } catch (const std::exception& error) {
    return "cannot open " + path + ": " + error.what();
  }
}

void close_program_log() { program_sink()->close(); }

bool program_log_is_open() { return program_sink()->is_open(); }

void log_info(std::string_view text) { program_logger().info("{}", text); }
void log_warning(std::string_view text) { program_logger().warn("{}", text); }
void log_error(std::string_view text) { program_logger().error("{}", text); }

void feed_program_log(spdlog::logger& logger) {
  auto& sinks = logger.sinks();
  for (const auto& sink : sinks) {
    if (sink == program_sink()) return;
  }
  sinks.push_back(program_sink());
}

}  // namespace vyn::diagnostics
