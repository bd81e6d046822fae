#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyn::logs {

// A log file held in memory as its raw bytes plus the offsets of its lines, so that a viewer
// decodes and draws only what is in sight. CR LF, LF and a lone CR each end a line; the text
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
  // Offset of the line's first byte in the file.
  std::uint64_t line_start(std::size_t index) const { return starts_[index]; }
  // The line's bytes without its line break.
  std::string_view line_bytes(std::size_t index) const;
  // The line that holds the byte at `offset` (a line break belongs to the line it ends).
  std::size_t line_at(std::uint64_t offset) const;
  // The line decoded to UTF-8, tabs expanded to the next multiple of `tab_width` columns.
  std::string line(std::size_t index, std::size_t tab_width = 8) const;
  // True when the line holds printable ASCII only (no tab, control or non-ASCII byte): its
  // width in a fixed-pitch font is its length times one advance.
  bool is_plain(std::size_t index) const { return (plain_[index / 64] >> (index % 64)) & 1U; }
  // The longest plain line in bytes (0 when there is none).
  std::size_t longest_plain_line() const { return longest_plain_; }
  std::string_view bytes() const { return bytes_; }
  std::size_t size_bytes() const { return bytes_.size(); }

 private:
  void index_lines();
  // Ends the line at `end` (its break, or the end of the text) and starts the next, if any.
  void end_line(std::size_t end, std::size_t next_start, bool plain);

  std::string bytes_;
  // Start offset of every line; a line ends where the next one starts, less its line break.
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> plain_;  // one bit per line
  std::size_t longest_plain_ = 0;
};

}  // namespace vyn::logs
