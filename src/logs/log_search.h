#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyn::logs {

// What to look for: bytes in the log's code page; without `match_case`, ASCII letters match
// either case.
struct Needle {
  std::string bytes;
  bool match_case = false;
};

// Where a match starts in `text` and whether the search went round the end to find it.
struct Found {
  std::uint64_t offset;
  bool wrapped;
};

// The first match that starts in [from, to) of `text`, if any. Stops early, with nothing, once
// `cancel` is set (checked every few megabytes).
std::optional<std::uint64_t> find_first(std::string_view text, const Needle& needle,
                                        std::uint64_t from, std::uint64_t to,
                                        const std::atomic<bool>* cancel = nullptr);
// The last match that starts in [from, to) of `text`, if any.
std::optional<std::uint64_t> find_last(std::string_view text, const Needle& needle,
                                       std::uint64_t from, std::uint64_t to,
                                       const std::atomic<bool>* cancel = nullptr);

// Searches the whole text as a viewer's find does: forward, the first match at or after
// `start`; backward, the last match before `start`; either way round the end of the text when
// there is none on that side.
std::optional<Found> find_around(std::string_view text, const Needle& needle,
                                 std::uint64_t start, bool backward,
                                 const std::atomic<bool>* cancel = nullptr);

}  // namespace vyn::logs
