#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::logs {

// A log file held in memory as its raw bytes plus the offsets of its lines, so that a viewer
// decodes and draws only the lines in sight. CR LF, LF and a lone CR each end a line; the text
// after the last line break (possibly empty) is the last line. Bytes the code page cannot
// decode show as U+FFFD, and the rest of the file still shows.
class LogText {
 public:
  LogText() : LogText(std::string()) {}
  explicit LogText(std::string bytes);

  // The file read whole into memory (not mapped: a log truncated or rotated by the agent while
  // it is shown cannot pull the ground from under the viewer); a missing or unreadable file
  // gives the empty text.
  static LogText load(const std::string& path);

  std::size_t line_count() const { return starts_.size(); }
  // The line's bytes without its line break.
  std::string_view line_bytes(std::size_t index) const;
  // The line decoded to UTF-8, tabs expanded to the next multiple of `tab_width` columns.
  std::string line(std::size_t index, std::size_t tab_width = 8) const;
  // The widest line in columns (a byte counts as one column, a tab up to the next stop); an
  // upper bound for text in multi-byte encodings.
  std::size_t widest_line_columns() const { return widest_columns_; }
  std::size_t size_bytes() const { return bytes_.size(); }

 private:
  std::string bytes_;
  // Start offset of every line; a line ends where the next one starts, less its line break.
  std::vector<std::uint64_t> starts_;
  std::size_t widest_columns_ = 0;
};

}  // namespace vyn::logs
