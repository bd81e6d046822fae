/*
 * Walks a log's lines through a file read a window at a time, handing each line's start and up to
 * matched_line_bytes of its bytes to a callback. LineRules tests those bytes against show and hide
 * rules. find_around uses the walk to find the next or previous match from an offset, wrapping
 * once around the log. Each read begins two bytes early and runs a few bytes long, so BreakFinder
 * sees the units next to a window's edges, and read errors end a walk early.
 */
#include "logs/line_matcher.h"

#include <algorithm>
#include <string>

#include "logs/line_breaks.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

constexpr std::uint64_t slice = std::uint64_t{1} << 20;

// Where the line that goes on past `from` ends: its break's start and the next line's, read a
// slice at a time.
Break break_after(const SearchScope& scope, const BreakFinder& breaks, std::uint64_t from) {
  std::string rest;
  for (std::uint64_t at = from; at < scope.size && !scope.cancelled(); at += slice) {
    // Starts two bytes before `at` and ends four past the slice, so a break at either edge is
    // judged with its neighbors.
    const std::uint64_t base = at - 2;
    rest.resize(static_cast<std::size_t>(std::min(scope.size, at + slice + 4) - base));
    try {
      rest.resize(scope.file->read_at(base, rest));
    } catch (const platform::FileError&) {
      break;
    }
    // Only the two bytes before `at` came back, so nothing is left to scan.
    if (rest.size() <= 2) break;
    std::optional<Break> found;
    breaks.each(rest, base, at, std::min(base + rest.size(), at + slice), [&](const Break& b) {
      found = b;
      return false;
    });
    if (found) return *found;
  }
  return {scope.size, scope.size};
}

}  // namespace

bool for_each_line(const SearchScope& scope, const BreakFinder& breaks, std::uint64_t from,
                   std::uint64_t to,
                   const std::function<bool(std::uint64_t, std::string_view)>& on_line) {
  constexpr std::uint64_t window = 2 * matched_line_bytes;
  std::string buffer;
  std::uint64_t start = from;
  to = std::min(to, scope.size);
  while (start < to) {
    if (scope.cancelled()) return false;
    const std::uint64_t base = start >= 2 ? start - 2 : 0;
    buffer.resize(static_cast<std::size_t>(std::min(scope.size, start + window + 4) - base));
    try {
      buffer.resize(scope.file->read_at(base, buffer));
    } catch (const platform::FileError&) {
      // A failed read ends the walk but still returns true; false comes back only on a cancel.
      return true;
    }
    if (buffer.size() <= start - base) return true;
    const std::string_view data = buffer;
    const std::uint64_t data_end = base + data.size();
    // The lines whose matched bytes (and one unit more) lie in this window.
    while (start < to && (start + matched_line_bytes + 4 <= data_end || data_end >= scope.size)) {
      std::optional<Break> found;
      // One byte past the matched bytes, so a break that starts right after them still ends the
      // line here.
      const std::uint64_t reach = std::min(data_end, start + matched_line_bytes + 1);
      breaks.each(data, base, start, reach, [&](const Break& b) {
        found = b;
        return false;
      });
      Break end{scope.size, scope.size};
      if (found) {
        end = *found;
      } else if (reach < scope.size) {
        // Longer than what is matched: where it ends is looked for past it.
        end = break_after(scope, breaks, reach);
      }
      // E.g. for a line three times matched_line_bytes long, no break lies in reach, break_after
      // finds its end, and only the first matched_line_bytes bytes are handed on while start jumps
      // to the next line.
      const std::uint64_t matched_end = std::min({end.at, reach, start + matched_line_bytes});
      const auto bytes = data.substr(static_cast<std::size_t>(start - base),
                                     static_cast<std::size_t>(matched_end - start));
      if (scope.done != nullptr) scope.done->fetch_add(end.next - start, std::memory_order_relaxed);
      if (!on_line(start, bytes)) return true;
      // Guards against a line end that does not move past its start, which would loop.
      if (end.next <= start) return true;
      start = end.next;
    }
  }
  return true;
}

LineRules::LineRules(const std::vector<LineRule>& rules) {
  for (const LineRule& rule : rules) {
    rules_.push_back(
        {rule.regex ? nullptr : &rule.plain, rule.regex ? rule.regex->copy() : nullptr, rule.hide});
  }
}

bool LineRules::keeps(std::string_view line) const {
  for (const Rule& rule : rules_) {
    bool matches = false;
    if (rule.regex) {
      matches = rule.regex->find(line, 0).has_value();
    } else {
      // The callback stops at the first hit, so a false return from each means the pattern occurs.
      matches = !rule.plain->each(line, 0, 0, line.size(),
                                  [](std::uint64_t, std::size_t) { return false; });
    }
    // A show rule that misses or a hide rule that hits drops the line; with no rules every line is
    // kept.
    if (matches == rule.hide) return false;
  }
  return true;
}

std::size_t LineRules::reach() const { return matched_line_bytes; }

std::optional<Found> find_around(const SearchScope& scope, DetectedEncoding encoding,
                                 const LineMatcher& matcher, std::uint64_t start, bool backward) {
  const BreakFinder breaks(encoding.encoding);
  std::string buffer;
  start = std::clamp(start, scope.begin, scope.size);
  // The line that holds `start`: the last break before it, looked for a slice at a time.
  const auto line_of = [&](std::uint64_t offset) {
    std::uint64_t found = scope.begin;
    for (std::uint64_t end = offset; end > scope.begin;) {
      const std::uint64_t from = end - std::min(slice, end - scope.begin);
      const std::uint64_t base = from >= 2 ? from - 2 : 0;
      buffer.resize(static_cast<std::size_t>(std::min(scope.size, end + 4) - base));
      try {
        buffer.resize(scope.file->read_at(base, buffer));
      } catch (const platform::FileError&) {
        return scope.begin;
      }
      bool any = false;
      breaks.each(buffer, base, from, std::min(end, base + buffer.size()), [&](const Break& b) {
        // The last break whose next line starts at or before `offset`; a line starting exactly at
        // `offset` is its own.
        if (b.next <= offset) {
          found = b.next;
          any = true;
        }
        return true;
      });
      if (any) return found;
      end = from;
    }
    return found;
  };
  // Forward: the first match at or after `from` in the lines of [line, to).
  const auto first = [&](std::uint64_t from, std::uint64_t to) -> std::optional<Match> {
    std::optional<Match> match;
    for_each_line(
        scope, breaks, line_of(from), to, [&](std::uint64_t line, std::string_view bytes) {
          // Bytes of the first line before `from` are skipped; a line whose matched bytes end
          // before `from` is passed over.
          const std::size_t skip = from > line ? static_cast<std::size_t>(from - line) : 0;
          if (skip > bytes.size()) return true;
          const auto m = matcher.find(bytes, skip);
          if (!m) return true;
          if (line + m->offset < to) match = Match{line + m->offset, m->length};
          // The first line with a match ends the walk, even when that match lies at or past `to`.
          return false;
        });
    return match;
  };
  // Backward: the last match that starts before `to` and at or after `from`, slice by slice.
  const auto last = [&](std::uint64_t from, std::uint64_t to) -> std::optional<Match> {
    for (std::uint64_t end = to; end > from;) {
      const std::uint64_t begin = line_of(end - std::min(slice, end - from));
      std::optional<Match> match;
      for_each_line(scope, breaks, begin, end, [&](std::uint64_t line, std::string_view bytes) {
        for (std::size_t at = 0; at <= bytes.size();) {
          const auto m = matcher.find(bytes, at);
          if (!m || line + m->offset >= end) break;
          if (line + m->offset >= from) match = Match{line + m->offset, m->length};
          at = m->offset + std::max<std::size_t>(1, m->length);
        }
        return true;
      });
      if (match || scope.cancelled()) return match;
      if (begin <= from) break;
      end = begin;
    }
    return std::nullopt;
  };
  const auto done = [&](std::optional<Match> match, bool wrapped) -> std::optional<Found> {
    if (!match || scope.cancelled()) return std::nullopt;
    return Found{*match, wrapped};
  };
  // Backward looks before `start` first, then wraps to the end of the log; forward looks from
  // `start` on, then wraps to the beginning.
  if (backward) {
    if (auto m = last(scope.begin, start)) return done(m, false);
    return done(last(start, scope.size), true);
  }
  if (auto m = first(start, scope.size)) return done(m, false);
  return done(first(scope.begin, start), true);
}

}  // namespace vyn::logs
