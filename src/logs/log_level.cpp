/*
 * Finds how grave the lines of a Python logging log are. header_level turns a line's first
 * characters into ASCII and looks for a level word either at the very start or anywhere after a
 * leading time. line_level walks back from a line through a LogFile until some line has a header,
 * so that traceback lines take the level of their record. find_level_line reads the file a slice
 * at a time, forward or backward, collects the line starts that the breaks in each slice give, and
 * tests each header against a least level. Between slices it checks the scope's cancel flag, and
 * after each one it adds the slice's length to the progress counter.
 */
#include "logs/log_level.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "logs/line_breaks.h"
#include "logs/log_file.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

// Records continued over more lines than this are shown without a level past it.
constexpr int most_continued_lines = 500;
// The number of continuation pieces of one over-long line that line_level steps back over; the
// fifth piece ends the walk.
constexpr int most_pieces = 4;
// Characters of a line looked at for its header, and the most bytes they take.
constexpr std::size_t header_chars = 96;
// Allows four bytes per header character, so a head of header_chars characters fits in the
// header_bytes read for it.
static_assert(header_bytes >= 4 * header_chars);
// Bytes read and scanned per step of find_level_line. Cancellation is checked and progress
// reported once per slice.
constexpr std::uint64_t slice = std::uint64_t{1} << 20;

struct Named {
  std::string_view word;
  Level level;
};
// WARN and WARNING both map to warning, and FATAL to critical. A word counts only when it is
// whole, so the prefix WARN inside WARNING is rejected by the word-end check.
constexpr std::array<Named, 7> level_words{{
    {"DEBUG", Level::debug},
    {"INFO", Level::info},
    {"WARNING", Level::warning},
    {"WARN", Level::warning},
    {"ERROR", Level::error},
    {"CRITICAL", Level::critical},
    {"FATAL", Level::critical},
}};

// The line's first characters, as ASCII (every other character as '?').
std::string ascii_head(const CharDecoder& decoder, std::string_view bytes) {
  std::string head;
  // Stops after header_chars characters or at the first CR or LF, so the head never runs into the
  // next line.
  for (std::size_t at = 0; at < bytes.size() && head.size() < header_chars;) {
    const Char c = decoder.next(bytes, at);
    if (c.code == U'\r' || c.code == U'\n') break;
    // A non-ASCII character becomes '?', which is not a word character, so it separates words as a
    // space does.
    head.push_back(c.code < 0x80 ? static_cast<char>(c.code) : '?');
    at += c.length;
  }
  return head;
}

bool digits(std::string_view text, std::size_t at, std::size_t count) {
  // A range that runs past the end of `text` is no match, so callers can test a position without
  // checking the length first.
  if (text.size() < at + count) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// The length of a time at the start ("2026-12-15 09:41:07" or "09:41:07"), or 0.
std::size_t time_length(std::string_view head) {
  std::size_t at = 0;
  // The date is optional. With "YYYY-MM-DD" followed by a space or T, the time is looked for from
  // offset 11, otherwise from 0. For example, "2026-12-15 09:41:07,123" gives 19 and "09:41:07
  // ERROR" gives 8.
  if (digits(head, 0, 4) && head.size() > 10 && head[4] == '-' && digits(head, 5, 2) &&
      head[7] == '-' && digits(head, 8, 2) && (head[10] == ' ' || head[10] == 'T')) {
    at = 11;
  }
  if (digits(head, at, 2) && head.size() >= at + 8 && head[at + 2] == ':' &&
      digits(head, at + 3, 2) && head[at + 5] == ':' && digits(head, at + 6, 2)) {
    return at + 8;
  }
  return 0;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The level word that stands alone at `at` of `head`.
std::optional<Level> level_word_at(std::string_view head, std::size_t at) {
  // The word must start a word: a letter, digit or underscore before it rejects it, so "XERROR"
  // names no level.
  if (at > 0 && word_char(head[at - 1])) return std::nullopt;
  for (const Named& named : level_words) {
    if (head.substr(at, named.word.size()) != named.word) continue;
    const std::size_t end = at + named.word.size();
    // The word must also end a word, so "ERRORS" is not ERROR. The end of the head counts as a
    // word end.
    if (end < head.size() && word_char(head[end])) continue;
    return named.level;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Level> header_level(const CharDecoder& decoder, std::string_view bytes) {
  const std::string head = ascii_head(decoder, bytes);
  if (const auto level = level_word_at(head, 0)) return level;
  const std::size_t time = time_length(head);
  if (time == 0) return std::nullopt;
  // After the time, every later position is tried, so the level may follow other fields. A time
  // with no level word gives Level::none rather than nothing, which marks the line as the start of
  // a record.
  for (std::size_t at = time; at < head.size(); ++at) {
    if (const auto level = level_word_at(head, at)) return level;
  }
  return Level::none;
}

Level line_level(LogFile& log, std::uint64_t start) {
  int pieces = 0;
  for (int i = 0; i < most_continued_lines; ++i) {
    const std::shared_ptr<const Line> line = log.line(start);
    // A piece of a long line holds no header; the record's start is not looked for far back.
    if (line->continued) {
      if (++pieces > most_pieces) break;
    } else if (const auto level = header_level(log.decoder(), line->view())) {
      return *level;
    }
    const auto previous = log.previous_line(start);
    // The file's first line has no line before it, so the result is Level::none.
    if (!previous) break;
    start = *previous;
  }
  return Level::none;
}

std::optional<std::uint64_t> find_level_line(const SearchScope& scope, DetectedEncoding encoding,
                                             std::uint64_t from, bool backward, Level least) {
  const BreakFinder breaks(encoding.encoding);
  const CharDecoder decoder(encoding.encoding);
  std::string buffer;
  std::vector<std::uint64_t> starts;
  // The starts of the lines after the breaks in [begin, end), each with its header's bytes.
  const auto slice_starts = [&](std::uint64_t begin, std::uint64_t end) -> std::uint64_t {
    // The read begins up to two bytes before `begin`, so the break finder sees the bytes just
    // before the slice. It runs header_bytes past `end`, so a line that starts near the slice's
    // end still has its whole header.
    const std::uint64_t base = begin >= 2 ? begin - 2 : 0;
    const std::uint64_t stop = std::min(scope.size, end + header_bytes);
    buffer.resize(static_cast<std::size_t>(stop - base));
    try {
      buffer.resize(scope.file->read_at(base, buffer));
    } catch (const platform::FileError&) {
      buffer.clear();
    }
    starts.clear();
    // A read that fell short of `end`, including a failed one, yields no starts and no progress;
    // the callers then move to the next slice.
    if (buffer.size() < end - base) return base;
    // The scope's first line has no break before it, so its start is added here, in the slice that
    // begins there.
    if (begin == scope.begin) starts.push_back(begin);
    breaks.each(buffer, base, begin, end, [&](const Break& b) {
      if (b.next < scope.size) starts.push_back(b.next);
      return true;
    });
    if (scope.done != nullptr) scope.done->fetch_add(end - begin, std::memory_order_relaxed);
    return base;
  };
  const auto graver = [&](std::uint64_t base, std::uint64_t start) {
    const std::string_view rest = std::string_view(buffer).substr(start - base);
    const auto level = header_level(decoder, rest.substr(0, header_bytes));
    return level && *level >= least;
  };
  if (!backward) {
    for (std::uint64_t begin = std::max(from, scope.begin); begin < scope.size; begin += slice) {
      if (scope.cancelled()) return std::nullopt;
      const std::uint64_t base = slice_starts(begin, std::min(scope.size, begin + slice));
      for (const std::uint64_t start : starts) {
        // The start must be strictly after `from`, so the line at `from` itself is never the
        // answer.
        if (start > from && graver(base, start)) return start;
      }
    }
    return std::nullopt;
  }
  for (std::uint64_t end = std::min(from, scope.size); end > scope.begin;) {
    if (scope.cancelled()) return std::nullopt;
    // Slices run back from `end`, and the last one is shortened so it stops at scope.begin. For
    // example, with begin 0 and end at 1.5 MiB, the slices are [0.5 MiB, 1.5 MiB) and then [0, 0.5
    // MiB).
    const std::uint64_t begin = end - std::min(slice, end - scope.begin);
    const std::uint64_t base = slice_starts(begin, end);
    // Within a slice the starts are tried from the last back, so the first hit is the nearest line
    // before `from`.
    for (auto at = starts.rbegin(); at != starts.rend(); ++at) {
      if (*at < from && graver(base, *at)) return *at;
    }
    end = begin;
  }
  return std::nullopt;
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "DEBUG";
    case Level::info:
      return "INFO";
    case Level::warning:
      return "WARNING";
    case Level::error:
      return "ERROR";
    case Level::critical:
      return "CRITICAL";
    case Level::none:
      break;
  }
  // Level::none has no name, and its view is empty.
  return {};
}

}  // namespace vyn::logs
