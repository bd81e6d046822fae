/*
 * Moves the caret over a log's text: lines_ steps between line starts, and log_ gives each line's
 * bytes, its end and the decoder that keeps offsets on character starts. A position is a line
 * start plus a byte offset into that line. Pieces of one long line, marked continued and
 * continues, are crossed so that one key press moves one character over a piece boundary. The word
 * motions judge each character with is_word_ on its decoded code point.
 */
#include "logs/caret_motion.h"

#include <algorithm>
#include <memory>

#include "logs/log_file.h"

namespace vyn::logs {

// Positive counts step forward and negative ones back, each stopping at the first or last line;
// answers where it stopped.
std::uint64_t CaretMotion::walk(std::uint64_t start, long long count) const {
  for (; count > 0; --count) {
    const auto next = lines_.next_line(start);
    if (!next) break;
    start = *next;
  }
  for (; count < 0; ++count) {
    const auto previous = lines_.previous_line(start);
    if (!previous) break;
    start = *previous;
  }
  return start;
}

TextPosition CaretMotion::clamped(TextPosition position) const {
  // line_start_at finds the line holding position.line; a position not at a line's start goes to
  // that line's end.
  const std::shared_ptr<const Line> at = log_.line(log_.line_start_at(position.line));
  if (at->start != position.line) return {at->start, at->size()};
  const std::size_t offset = std::min(position.offset, at->size());
  // An offset inside a character moves back to that character's start.
  return {at->start, log_.decoder().char_start(at->view(), offset)};
}

TextPosition CaretMotion::line_end(std::uint64_t start) const {
  // Without reading the line: a huge last line is not read for Ctrl+A.
  return {start, static_cast<std::size_t>(log_.line_end(start) - start)};
}

std::size_t CaretMotion::next_offset(const Line& line, std::size_t offset) const {
  // At the line's end the offset stays put.
  return offset < line.size() ? offset + log_.decoder().next(line.view(), offset).length : offset;
}

std::size_t CaretMotion::previous_offset(const Line& line, std::size_t offset) const {
  if (offset == 0) return 0;
  // The start of the character that holds the byte just before offset.
  return log_.decoder().char_start(line.view(), offset - 1);
}

bool CaretMotion::word_char(const Line& line, std::size_t offset) const {
  return is_word_(log_.decoder().next(line.view(), offset).code);
}

TextPosition CaretMotion::left(TextPosition from) const {
  if (from.offset > 0) return {from.line, previous_offset(*log_.line(from.line), from.offset)};
  const auto previous = lines_.previous_line(from.line);
  if (!previous) return from;
  // A piece's start is where the piece before it ends: one character before that.
  if (log_.line(from.line)->continued) {
    const std::shared_ptr<const Line> before = log_.line(*previous);
    return {*previous, previous_offset(*before, before->size())};
  }
  // After an ordinary line break the caret goes to the end of the previous line.
  return line_end(*previous);
}

TextPosition CaretMotion::right(TextPosition from) const {
  const std::shared_ptr<const Line> line = log_.line(from.line);
  if (from.offset < line->size()) return {from.line, next_offset(*line, from.offset)};
  const auto next = lines_.next_line(from.line);
  if (!next) return from;
  // Mirrors left: this piece's end and the next piece's start are one place, so the first
  // character of the next piece is stepped over.
  if (line->continues) return {*next, next_offset(*log_.line(*next), 0)};
  return {*next, 0};
}

TextPosition CaretMotion::word_right(TextPosition from) const {
  const std::shared_ptr<const Line> line = log_.line(from.line);
  if (from.offset >= line->size()) {
    const auto next = lines_.next_line(from.line);
    // At the line's end a word step goes to the next line's start, or stays put on the last line.
    return next ? TextPosition{*next, 0} : from;
  }
  std::size_t to = from.offset;
  // To the start of the next word, over the rest of this one and what follows it.
  while (to < line->size() && word_char(*line, to)) to = next_offset(*line, to);
  while (to < line->size() && !word_char(*line, to)) to = next_offset(*line, to);
  return {from.line, to};
}

TextPosition CaretMotion::word_left(TextPosition from) const {
  if (from.offset == 0) {
    const auto previous = lines_.previous_line(from.line);
    // At a line's start it goes to the end of the line before.
    return previous ? line_end(*previous) : from;
  }
  const std::shared_ptr<const Line> line = log_.line(from.line);
  std::size_t to = from.offset;
  // To the start of this word, or of the one before when at a word's start.
  while (to > 0 && !word_char(*line, previous_offset(*line, to))) to = previous_offset(*line, to);
  while (to > 0 && word_char(*line, previous_offset(*line, to))) to = previous_offset(*line, to);
  // In "foo bar", from offset 4 both loops run, back to 0; from offset 5 only the second runs,
  // back to 4.
  return {from.line, to};
}

Selection CaretMotion::word_at(TextPosition at) const {
  const std::shared_ptr<const Line> line = log_.line(at.line);
  const std::size_t size = line->size();
  // An empty line gives an empty selection at the caret.
  if (size == 0) return {at, at};
  std::size_t from = std::min(at.offset, size);
  // Just past a word's end: that word.
  if (from == size ||
      (from > 0 && !word_char(*line, from) && word_char(*line, previous_offset(*line, from)))) {
    // In "foo bar", offset 3 (the blank after foo) selects foo, and offset 7, the line's end,
    // selects bar.
    from = previous_offset(*line, from);
  }
  std::size_t to = from;
  const bool word = word_char(*line, from);
  // Widens both ways over characters of the same kind as the one at from, word or not, so a run of
  // blanks is selected as well.
  while (from > 0 && word_char(*line, previous_offset(*line, from)) == word) {
    from = previous_offset(*line, from);
  }
  while (to < size && word_char(*line, to) == word) to = next_offset(*line, to);
  return {{at.line, from}, {at.line, to}};
}

Selection CaretMotion::all() const {
  // From the first line's start to the last line's end, without reading the last line.
  return {{lines_.first_line(), 0}, line_end(lines_.last_line())};
}

}  // namespace vyn::logs
