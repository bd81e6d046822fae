/*
 * Searches a log file for a Pattern, reading one-megabyte slices at file offsets. find_first walks
 * the slices forward and stops at the first match. find_last walks them backward and keeps the
 * last match its slice yields. find_around searches the side of `start` it was asked for first and
 * then the other side, and marks a match from the other side as wrapped. Before each slice is read
 * the cancel flag is checked, and each slice adds its length to the progress counter.
 */
#include "logs/log_search.h"

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

// Read and searched this much at a time: the bytes are still in the processor's cache when they
// are looked at, and a cancel takes effect within a millisecond.
constexpr std::uint64_t slice = std::uint64_t{1} << 20;

// The matches that start in [from, to) of one slice, with the bytes a match may run past it.
template <typename OnMatch>
bool search_slice(const SearchScope& scope, const Pattern& pattern, std::uint64_t from,
                  std::uint64_t to, std::string& buffer, OnMatch&& on_match) {
  // The read runs longest() - 1 bytes past `to`, capped at the log's end, so a match that starts
  // just before `to` can still be compared whole.
  const std::uint64_t end = std::min(scope.size, to + pattern.longest() - 1);
  buffer.resize(static_cast<std::size_t>(end - from));
  try {
    buffer.resize(scope.file->read_at(from, buffer));
  } catch (const platform::FileError&) {
    // A failed read leaves an empty buffer, so this slice finds nothing but still counts as
    // searched.
    buffer.clear();
  }
  if (scope.done != nullptr) scope.done->fetch_add(to - from, std::memory_order_relaxed);
  return pattern.each(buffer, from, from, to, on_match);
}

}  // namespace

std::optional<Match> find_first(const SearchScope& scope, const Pattern& pattern,
                                std::uint64_t from, std::uint64_t to) {
  to = std::min(to, scope.size);
  std::string buffer;
  std::optional<Match> found;
  for (std::uint64_t begin = from; begin < to && !found; begin += slice) {
    if (scope.cancelled()) return std::nullopt;
    search_slice(scope, pattern, begin, std::min(to, begin + slice), buffer,
                 [&](std::uint64_t at, std::size_t length) {
                   found = Match{at, length};
                   // Returning false stops each at the first match, and the loop ends once `found`
                   // is set.
                   return false;
                 });
  }
  return found;
}

std::optional<Match> find_last(const SearchScope& scope, const Pattern& pattern, std::uint64_t from,
                               std::uint64_t to) {
  to = std::min(to, scope.size);
  std::string buffer;
  std::optional<Match> found;
  for (std::uint64_t end = to; end > from && !found;) {
    if (scope.cancelled()) return std::nullopt;
    const std::uint64_t begin = end - std::min(slice, end - from);
    search_slice(scope, pattern, begin, end, buffer, [&](std::uint64_t at, std::size_t length) {
      found = Match{at, length};
      // Returning true lets each go on, so `found` ends as the slice's last match. Since the
      // slices run backward, the first slice with any match holds the answer.
      return true;
    });
    end = begin;
  }
  return found;
}

std::optional<Found> find_around(const SearchScope& scope, const Pattern& pattern,
                                 std::uint64_t start, bool backward) {
  // A start outside the log is pulled back into [scope.begin, scope.size].
  start = std::clamp(start, scope.begin, scope.size);
  const auto done = [&](std::optional<Match> match, bool wrapped) -> std::optional<Found> {
    // A cancel that arrives after the last check inside find_first or find_last still gives
    // nothing here.
    if (!match || scope.cancelled()) return std::nullopt;
    return Found{*match, wrapped};
  };
  if (backward) {
    if (auto m = find_last(scope, pattern, scope.begin, start)) return done(m, false);
    // The second half covers [start, scope.size), so going backward, a match at `start` itself is
    // found only by wrapping.
    return done(find_last(scope, pattern, start, scope.size), true);
  }
  if (auto m = find_first(scope, pattern, start, scope.size)) return done(m, false);
  return done(find_first(scope, pattern, scope.begin, start), true);
}

}  // namespace vyn::logs
