/*
 * Tests how LineFilter combines show and hide rules, built from either a Pattern or a LineMatcher.
 * It also tests how find_around searches a log forward or backward from an offset, wrapping round
 * the ends. TextMatcher acts as the matcher with a plain byte search, so expected results can be
 * worked out by hand. kept() runs a filter to its end and lists the start offsets of the lines it
 * keeps, for comparison with offsets recorded while the bytes were built.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "log_fixture.h"
#include "logs/line_filter.h"
#include "logs/line_matcher.h"

namespace vyn::logs {
namespace {

// Stands in for a regular expression engine: finds a fixed text, byte for byte.
class TextMatcher : public LineMatcher {
 public:
  explicit TextMatcher(std::string text) : text_(std::move(text)) {}
  // Returns the first occurrence at or after from, as its offset in the line and its length, or
  // nothing when the text is absent.
  std::optional<Match> find(std::string_view line, std::size_t from) const override {
    const std::size_t at = line.find(text_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return Match{at, text_.size()};
  }
  // Gives a separate matcher holding the same text.
  std::unique_ptr<LineMatcher> copy() const override {
    return std::make_unique<TextMatcher>(text_);
  }

 private:
  std::string text_;
};

// Waits up to 30 seconds for the scan, then walks from first_line with next_line until it returns
// nothing. An empty filter returns at once, without asking for a first line.
std::vector<std::uint64_t> kept(LogFile& log, std::vector<LineRule> rules) {
  LineFilter filter(log.file(), log.encoding(), log.size(), std::move(rules));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!filter.finished() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(filter.finished());
  std::vector<std::uint64_t> starts;
  if (filter.empty()) return starts;
  for (std::optional<std::uint64_t> at = filter.first_line(); at; at = filter.next_line(*at)) {
    starts.push_back(*at);
  }
  return starts;
}

// show and hide build a rule from a Pattern with a null matcher, and the last field marks the rule
// as hiding. regex leaves the Pattern empty and gives the rule a TextMatcher instead.
LineRule show(const std::string& text) {
  return {Pattern(text, false, {Encoding::utf8, 0, false}), nullptr, false};
}
LineRule hide(const std::string& text) {
  return {Pattern(text, false, {Encoding::utf8, 0, false}), nullptr, true};
}
LineRule regex(const std::string& text, bool hidden = false) {
  return {{}, std::make_shared<TextMatcher>(text), hidden};
}

// Many lines (more than a worker's slice), every kind of rule, alone and combined.
TEST(LineRulesTest, ShowAndHideRulesCombine) {
  std::string bytes;
  std::vector<std::uint64_t> errors, heartbeats, debug_errors;
  for (int i = 0; i < 100'000; ++i) {
    const std::uint64_t start = bytes.size();
    if (i % 97 == 0) {
      bytes += "ERROR failure " + std::to_string(i) + "\r\n";
      errors.push_back(start);
    } else if (i % 101 == 0) {
      bytes += "DEBUG error retried " + std::to_string(i) + "\n";
      errors.push_back(start);
      debug_errors.push_back(start);
    } else {
      bytes += "INFO heartbeat " + std::to_string(i) + "\n";
      heartbeats.push_back(start);
    }
  }
  test::LogFixture fixture;
  const auto log = fixture.open(bytes);
  std::vector<std::uint64_t> plain_errors;
  for (const std::uint64_t start : errors) {
    // debug_errors is filled in file order, so it is sorted as binary_search needs.
    if (!std::binary_search(debug_errors.begin(), debug_errors.end(), start))
      plain_errors.push_back(start);
  }
  // With only three kinds of line, hiding the heartbeats leaves exactly the error lines.
  std::vector<std::uint64_t> all_but_heartbeats = errors;
  // The Pattern rule finds the text regardless of case, so both ERROR and DEBUG lines are kept.
  EXPECT_EQ(kept(*log, {show("error")}), errors);
  // With only hide rules, every line not hidden is kept.
  EXPECT_EQ(kept(*log, {hide("heartbeat")}), all_but_heartbeats);
  EXPECT_EQ(kept(*log, {show("error"), hide("DEBUG")}), plain_errors);
  // TextMatcher compares byte for byte, so ERROR misses the lower-case error of the DEBUG lines.
  EXPECT_EQ(kept(*log, {regex("ERROR")}), plain_errors);
  EXPECT_EQ(kept(*log, {show("error"), regex("DEBUG", true)}), plain_errors);
  EXPECT_EQ(kept(*log, {regex("heartbeat", true), regex("retried", true)}), plain_errors);
  // A line matched by both a show rule and a hide rule is hidden.
  EXPECT_TRUE(kept(*log, {show("error"), hide("error")}).empty());
}

// A line longer than what a rule looks at is matched on its first part, and the lines after it
// are found all the same.
TEST(LineRulesTest, ALongLineIsMatchedOnItsStartAndSkipped) {
  std::string bytes = "first\n";
  const std::uint64_t long_line = bytes.size();
  // This line starts at offset 6. FAR lies three times matched_line_bytes past its start, beyond
  // what a rule looks at, so it is never found.
  bytes += "START" + std::string(3 * matched_line_bytes, 'x') + "FAR\n";
  const std::uint64_t after = bytes.size();
  bytes += "after START\nlast";
  test::LogFixture fixture;
  const auto log = fixture.open(bytes);
  EXPECT_EQ(kept(*log, {regex("START")}), (std::vector<std::uint64_t>{long_line, after}));
  EXPECT_TRUE(kept(*log, {regex("FAR")}).empty());
  // The last line has no break and starts 12 bytes past after, once "after START\n" is passed.
  EXPECT_EQ(kept(*log, {regex("last")}), (std::vector<std::uint64_t>{after + 12}));
}

TEST(LineRulesTest, ARegularExpressionIsFoundForwardBackwardAndRoundTheEnds) {
  std::string bytes;
  for (int i = 0; i < 50'000; ++i) bytes += "line " + std::to_string(i) + ";\n";
  const std::uint64_t first = bytes.find("line 1000;");
  const std::uint64_t second = bytes.find("line 40000;");
  test::LogFixture fixture;
  const auto log = fixture.open(bytes);
  const SearchScope scope{log->file().get(), 0, log->size(), nullptr, nullptr};
  struct Case {
    std::string text;
    // start is the offset the search begins from, at is the expected match offset in the file, and
    // wrapped says whether the search had to go round an end of the log.
    std::uint64_t start;
    bool backward;
    std::optional<std::uint64_t> at;
    bool wrapped;
  } cases[] = {
      {"line 1000;\n", 0, false, std::nullopt, false},  // a break is never part of a line
      {"e 1000;", 0, false, first + 3, false},
      {"e 1000;", first + 3, false, first + 3, false},  // a match at the start counts
      {"e 1000;", first + 4, false, first + 3, true},
      {"e 1000;", first + 4, true, first + 3, false},
      {"e 1000;", first + 3, true, first + 3, true},  // only before the start going back
      {"line 4000", second, true, bytes.find("line 4000;"), false},
      {"line 4000", second + 1, true, second, false},
      {"line 49999", 0, true, bytes.find("line 49999"), true},
  };
  for (const Case& c : cases) {
    const auto found =
        find_around(scope, log->encoding(), TextMatcher(c.text), c.start, c.backward);
    if (!c.at) {
      EXPECT_FALSE(found) << c.text;
      continue;
    }
    ASSERT_TRUE(found) << c.text << " " << c.start;
    // match.offset is an offset in the file, not in the line.
    EXPECT_EQ(found->match.offset, *c.at) << c.text << " " << c.start;
    EXPECT_EQ(found->wrapped, c.wrapped) << c.text << " " << c.start;
  }
}

}  // namespace
}  // namespace vyn::logs
