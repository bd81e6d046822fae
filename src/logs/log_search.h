#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "logs/pattern.h"

namespace vyn::platform {
class ReadOnlyFile;
}

namespace vyn::logs {

// A match: where it starts and how many bytes it takes.
struct Match {
  std::uint64_t offset;
  std::size_t length;
};

// A search's view of the world: where the log is, what the user may stop, what it reports.
struct SearchScope {
  const platform::ReadOnlyFile* file = nullptr;
  std::uint64_t begin = 0;  // the first line's start
  std::uint64_t size = 0;   // the log's end as shown
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<std::uint64_t>* done = nullptr;  // bytes looked at so far

  bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

// The first (or the last) match that starts in [from, to), read from the file a few megabytes at
// a time; nothing when there is none or the search was cancelled.
std::optional<Match> find_first(const SearchScope& scope, const Pattern& pattern,
                                std::uint64_t from, std::uint64_t to);
std::optional<Match> find_last(const SearchScope& scope, const Pattern& pattern, std::uint64_t from,
                               std::uint64_t to);

struct Found {
  Match match;
  bool wrapped;  // found only by going round the end of the log
};

// Searches the whole log as a viewer's find does: forward, the first match at or after `start`;
// backward, the last match before `start`; either way round the end when there is none on that
// side.
std::optional<Found> find_around(const SearchScope& scope, const Pattern& pattern,
                                 std::uint64_t start, bool backward);

}  // namespace vyn::logs
