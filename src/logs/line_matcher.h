#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "logs/line_breaks.h"
#include "logs/log_search.h"
#include "logs/pattern.h"

namespace vyn::logs {

// Matches within one line at a time, given the line's bytes (without its break): a regular
// expression, whose engine the caller brings. Each thread that matches uses a copy of its own.
class LineMatcher {
 public:
  virtual ~LineMatcher() = default;
  // The first match that starts at or after byte `from` of the line: its offset and length in
  // bytes.
  virtual std::optional<Match> find(std::string_view line, std::size_t from) const = 0;
  virtual std::unique_ptr<LineMatcher> copy() const = 0;
};

// Lines longer than this are matched on their first this many bytes only.
constexpr std::size_t matched_line_bytes = std::size_t{1} << 20;

// One filter: the lines that hold a text (or that a regular expression matches) are shown, or
// hidden when `hide`.
struct LineRule {
  Pattern plain;
  std::shared_ptr<const LineMatcher> regex;
  bool hide = false;
};

// The rules as one worker applies them: a line is kept when every showing rule matches it and
// no hiding rule does.
class LineRules {
 public:
  explicit LineRules(const std::vector<LineRule>& rules);
  bool keeps(std::string_view line) const;
  // The bytes of a line the rules look at.
  std::size_t reach() const;

 private:
  struct Rule {
    const Pattern* plain;
    std::unique_ptr<LineMatcher> regex;
    bool hide;
  };
  std::vector<Rule> rules_;
};

// Calls on_line(start, bytes) for each line that starts in [from, to) (`from` a line's start),
// with its bytes up to its break or matched_line_bytes, until it answers false; false when
// cancelled.
bool for_each_line(const SearchScope& scope, const BreakFinder& breaks, std::uint64_t from,
                   std::uint64_t to,
                   const std::function<bool(std::uint64_t, std::string_view)>& on_line);

// As find_around, for a regular expression: matches are looked for line by line.
std::optional<Found> find_around(const SearchScope& scope, DetectedEncoding encoding,
                                 const LineMatcher& matcher, std::uint64_t start, bool backward);

}  // namespace vyn::logs
