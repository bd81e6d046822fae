#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "logs/line_sequence.h"

namespace vyn::logs {

class LogFile;
struct Line;

// A place in a log's text: the start of its line and a byte offset within the line (always a
// character's start).
struct TextPosition {
  std::uint64_t line = 0;
  std::size_t offset = 0;
  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// A selection: where it was started (the anchor) and where the caret is.
struct Selection {
  TextPosition anchor;
  TextPosition caret;

  TextPosition start() const { return anchor < caret ? anchor : caret; }
  TextPosition end() const { return anchor < caret ? caret : anchor; }
  bool empty() const { return anchor == caret; }
};

// Where the caret goes in the lines a view shows (all of a log's, or those a filter kept): by
// characters, words and lines, clamped to what the log holds. Word characters are told by the
// caller (the toolkit knows Unicode's letters).
class CaretMotion {
 public:
  using IsWord = std::function<bool(char32_t)>;
  CaretMotion(LogFile& log, LineSequence& lines, IsWord is_word)
      : log_(log), lines_(lines), is_word_(std::move(is_word)) {}

  // Walks `count` lines from `start` (back when negative); stops at the first or the last.
  std::uint64_t walk(std::uint64_t start, long long count) const;
  // The nearest position the log holds: within its line, on a character's start.
  TextPosition clamped(TextPosition position) const;
  // The end of the line at `start`, found without reading the line.
  TextPosition line_end(std::uint64_t start) const;
  // One character left or right, over the line break to the previous or next line.
  TextPosition left(TextPosition from) const;
  TextPosition right(TextPosition from) const;
  // To the start of the previous word (or the end of the line above), and of the next one.
  TextPosition word_left(TextPosition from) const;
  TextPosition word_right(TextPosition from) const;
  // The word (or run of other characters) around `at`; just past a word's end, that word.
  Selection word_at(TextPosition at) const;
  // All lines shown.
  Selection all() const;

 private:
  std::size_t next_offset(const Line& line, std::size_t offset) const;
  std::size_t previous_offset(const Line& line, std::size_t offset) const;
  bool word_char(const Line& line, std::size_t offset) const;

  LogFile& log_;
  LineSequence& lines_;
  IsWord is_word_;
};

}  // namespace vyn::logs
