#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logs/log_file.h"
#include "support/temp_dir.h"

namespace vyn::logs::test {

// A log written to a fresh folder and opened as a view opens it.
class LogFixture {
 public:
  std::unique_ptr<LogFile> open(std::string_view bytes, MeasureFactory measure = {}) {
    path_ = dir_.write("agent.log", bytes);
    LogFile::Opened opened = LogFile::open(path_, std::move(measure));
    EXPECT_TRUE(opened.log) << opened.reason;
    return std::move(opened.log);
  }
  const std::string& path() const { return path_; }
  vyn::test::TempDir& dir() { return dir_; }

 private:
  vyn::test::TempDir dir_;
  std::string path_;
};

// Waits until the worker has counted the whole log.
inline bool wait_counted(const LogFile& log) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log.index_numbers().complete() || log.index_numbers().has_tail()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every line's start, walking forward from the first.
inline std::vector<std::uint64_t> starts_forward(LogFile& log) {
  std::vector<std::uint64_t> starts{log.first_line()};
  while (const auto next = log.next_line(starts.back())) starts.push_back(*next);
  return starts;
}

// The lines' text as the view shows it (UTF-8).
inline std::vector<std::string> texts(LogFile& log) {
  std::vector<std::string> lines;
  for (const std::uint64_t start : starts_forward(log)) {
    lines.push_back(log.decoder().to_utf8(log.line(start)->view()));
  }
  return lines;
}

}  // namespace vyn::logs::test
