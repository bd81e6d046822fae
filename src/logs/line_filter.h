#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logs/line_breaks.h"
#include "logs/line_matcher.h"
#include "logs/line_sequence.h"
#include "logs/pattern.h"

namespace vyn::platform {
class ReadOnlyFile;
}

namespace vyn::logs {

// The lines of a log that hold a text (or that several rules keep: show these, hide those),
// found by a worker that reads the log from its start as a
// search does; they can be scrolled (as a LineSequence) while it is still looking. At most
// `most_lines` lines are kept (8 bytes each): the rest are counted as left out.
class LineFilter : public LineSequence {
 public:
  static constexpr std::size_t most_lines = 4'000'000;

  LineFilter(std::shared_ptr<const platform::ReadOnlyFile> file, DetectedEncoding encoding,
             std::uint64_t size, Pattern pattern);
  LineFilter(std::shared_ptr<const platform::ReadOnlyFile> file, DetectedEncoding encoding,
             std::uint64_t size, std::vector<LineRule> rules);
  ~LineFilter() override;
  LineFilter(const LineFilter&) = delete;
  LineFilter& operator=(const LineFilter&) = delete;

  const std::vector<LineRule>& rules() const { return rules_; }
  bool finished() const { return finished_; }
  // Bytes looked at, of size().
  std::uint64_t done() const { return done_; }
  std::uint64_t size() const { return size_; }
  std::size_t count() const;
  // True when lines were left out past most_lines.
  bool full() const { return full_; }
  bool empty() override { return count() == 0; }
  void cancel() { cancel_ = true; }

  std::uint64_t first_line() override;
  std::uint64_t last_line() override;
  std::optional<std::uint64_t> next_line(std::uint64_t start) override;
  std::optional<std::uint64_t> previous_line(std::uint64_t start) override;
  std::uint64_t line_near(std::uint64_t offset) override;
  double line_number(std::uint64_t start) override;
  double line_count() override { return static_cast<double>(count()); }
  std::uint64_t line_at_number(double number) override;

 private:
  void run();
  // Line by line, for rules other than one plain text to show.
  void run_rules();
  void add(const std::vector<std::uint64_t>& found);

  std::shared_ptr<const platform::ReadOnlyFile> file_;
  BreakFinder breaks_;
  std::uint64_t begin_;
  std::uint64_t size_;
  std::vector<LineRule> rules_;
  mutable std::mutex mutex_;
  std::vector<std::uint64_t> starts_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> full_{false};
  std::thread thread_;
};

}  // namespace vyn::logs
