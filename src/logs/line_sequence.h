#pragma once

#include <cstdint>
#include <optional>

namespace vyn::logs {

// The lines a view scrolls through, each named by where it starts in the file: all of a log's
// lines, or those a filter kept. Numbers run from 0 and may be estimates where a log has not
// been counted yet; they grow with the position all the same.
class LineSequence {
 public:
  virtual ~LineSequence() = default;

  // True when there is no line at all (a filter that kept none); a log has at least one.
  virtual bool empty() { return false; }
  virtual std::uint64_t first_line() = 0;
  virtual std::uint64_t last_line() = 0;
  virtual std::optional<std::uint64_t> next_line(std::uint64_t start) = 0;
  virtual std::optional<std::uint64_t> previous_line(std::uint64_t start) = 0;
  // The line of the sequence at or else nearest after `offset`, or the last one.
  virtual std::uint64_t line_near(std::uint64_t offset) = 0;
  virtual double line_number(std::uint64_t start) = 0;
  virtual double line_count() = 0;
  virtual std::uint64_t line_at_number(double number) = 0;
};

}  // namespace vyn::logs
