#include "diagnostics/program_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <iostream>
#include <mutex>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/system_info.h"
#include "platform/utf8.h"

namespace vyn::diagnostics {
namespace {

constexpr const char* pattern = "%Y-%m-%d %H:%M:%S.%e [%l] %n: %v";

// config_manager.log and its older files, config_manager.1.log (the newest of them) on.
std::vector<std::string> older_names(std::size_t count) {
  const std::string name = program_log_name;
  const std::size_t dot = name.rfind('.');
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count; ++i) {
    names.push_back(name.substr(0, dot) + "." + std::to_string(i) + name.substr(dot));
  }
  return names;
}

// Writes through the one handle that was checked when the log was opened (and the one that each
// rotation creates): the name is never opened again. Rotates before a line that would take the
// file past its size, as the library's own rotating file does.
class CheckedFileSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  CheckedFileSink(std::unique_ptr<platform::LogFile> file, std::size_t rotate_bytes)
      : file_(std::move(file)), rotate_bytes_(rotate_bytes) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (file_->size() > 0 && file_->size() + line.size() > rotate_bytes_) {
      file_->rotate(older_names(program_log_kept_files));
    }
    file_->write(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}

 private:
  std::unique_ptr<platform::LogFile> file_;
  std::size_t rotate_bytes_;
};

// The one program-log destination that every logger writing to the log shares. It exists from
// the start and holds a file only while the log is open; it keeps its own pattern whatever its
// loggers ask for, writes each event as one line, and swallows every failure of the file.
class ProgramLogSink final : public spdlog::sinks::sink {
 public:
  void open(std::shared_ptr<spdlog::sinks::sink> file) {
    file->set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
    const std::lock_guard guard(lock_);
    file_ = std::move(file);
    reported_ = false;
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
    } catch (const std::exception& error) {
      // Full disk, a name taken before a rotation could create it: the event is lost, the
      // program goes on, and says so once.
      if (!reported_) std::cerr << "config_manager: events not logged: " << error.what() << "\n";
      reported_ = true;
    }
  }
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  // The text's lines joined by " | ", every other control character written out: no event
  // can pass for another line of the log.
  static std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t start = 0;;) {
      const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
      line += platform::utf8::escape_controls(text.substr(start, end - start));
      if (end == text.size()) return line;
      line += " | ";
      start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }

  std::mutex lock_;
  std::shared_ptr<spdlog::sinks::sink> file_;
  bool reported_ = false;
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
  // The data folder is never created: without it there is no log.
  if (!platform::path_exists(folder)) return "the folder " + folder + " does not exist";
  try {
    auto file = std::make_unique<platform::LogFile>(folder, program_log_name);
    program_sink()->open(std::make_shared<CheckedFileSink>(std::move(file), rotate_bytes));
    return std::nullopt;
  } catch (const std::exception& error) {
    return error.what();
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
