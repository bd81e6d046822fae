/*
 * Tests two functions. parse_go_to reads a typed line number or a time of day, with an optional
 * day. find_time turns a parsed time into the start offset of a line in an opened log.
 * FindTimeTest builds a large timestamped log and holds the indexer's workers, so find_time must
 * answer before the lines are counted.
 */
#include "logs/go_to.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "log_fixture.h"
#include "logs/indexer.h"

namespace vyn::logs {
namespace {

constexpr std::int64_t day_2026_12_15 = 20'802;  // days since 1970-01-01

TEST(GoToTest, ReadsALineNumberOrATime) {
  using Kind = GoToTarget::Kind;
  struct Case {
    const char* text;
    std::optional<Kind> kind;
    std::int64_t value;
    bool has_day;
  } cases[] = {
      {"1234", Kind::line, 1234, false},
      {" 7 ", Kind::line, 7, false},
      {"09:41", Kind::time, 9 * 3600 + 41 * 60, false},
      {"09:41:07", Kind::time, 9 * 3600 + 41 * 60 + 7, false},
      {"2026-12-15 09:41", Kind::time, day_2026_12_15 * 86400 + 9 * 3600 + 41 * 60, true},
      {"2026-12-15T09:41:07", Kind::time, day_2026_12_15 * 86400 + 34867, true},
      {"0", std::nullopt, 0, false},
      {"", std::nullopt, 0, false},
      {"25:00", std::nullopt, 0, false},
      {"09:41 and more", std::nullopt, 0, false},
      {"2026-13-15 09:41", std::nullopt, 0, false},
      {"12a", std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    const ParsedGoTo parsed = parse_go_to(c.text);
    // This is asserted rather than expected because the checks below dereference target, so a
    // missing target must end the test here.
    ASSERT_EQ(parsed.target.has_value(), c.kind.has_value()) << c.text;
    if (!c.kind) {
      // A refused text must come with an error to show.
      EXPECT_FALSE(parsed.error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(parsed.target->kind, *c.kind) << c.text;
    // A line target is compared by its line field and a time by seconds. For example, 09:41:07
    // with no day is 9 * 3600 + 41 * 60 + 7 = 34,867; with a day, the day count times 86,400 is
    // added.
    EXPECT_EQ(*c.kind == Kind::line ? static_cast<std::int64_t>(parsed.target->line)
                                    : parsed.target->seconds,
              c.value)
        << c.text;
    EXPECT_EQ(parsed.target->has_day, c.has_day) << c.text;
  }
}

// A log from 2026-12-14 00:00:00 on, one line a second (so over three days), with untimed
// traceback lines now and then; read with its lines not counted.
class FindTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 200'000; ++i) {
      const int day = 14 + i / 86'400;
      const int second = i % 86'400;
      char stamp[64];
      std::snprintf(stamp, sizeof stamp, "2026-12-%02d %02d:%02d:%02d,123", day, second / 3600,
                    second / 60 % 60, second % 60);
      // starts_ records only timed lines, so starts_[i] is the line stamped at second i. The
      // traceback lines added after each line with i % 1000 == 1 carry no time.
      starts_.push_back(bytes_.size());
      bytes_ += std::string(stamp) + " INFO line " + std::to_string(i) + "\n";
      if (i % 1000 == 1) bytes_ += "Traceback (most recent call last):\n  File \"x.py\"\n";
    }
    // Holding the workers keeps the line count incomplete, which the last check confirms. TearDown
    // releases them.
    Indexer::hold_workers(true);
    log_ = fixture_.open(bytes_);
  }
  void TearDown() override { Indexer::hold_workers(false); }
  // This dereferences target unchecked, so only texts that parse may be passed.
  std::optional<std::uint64_t> at(const char* text) {
    return find_time(*log_, *parse_go_to(text).target);
  }

  std::string bytes_;
  std::vector<std::uint64_t> starts_;
  test::LogFixture fixture_;
  std::unique_ptr<LogFile> log_;
};

TEST_F(FindTimeTest, GoesToTheFirstLineAtOrAfterTheTime) {
  EXPECT_EQ(at("2026-12-14 00:00"), starts_[0]);
  EXPECT_EQ(at("2026-12-14 09:41:07"), starts_[34'867]);
  // A time before the first line lands on the first line.
  EXPECT_EQ(at("2026-12-13 23:00"), starts_[0]);
  EXPECT_EQ(at("2026-12-15 00:00:01"), starts_[86'401]);
  EXPECT_EQ(at("2026-12-16 05:00"), starts_[172'800 + 18'000]);
  // Without a day: on the newest day (the 16th, up to 07:33:19).
  EXPECT_EQ(at("00:00:05"), starts_[172'805]);
  EXPECT_EQ(at("07:00"), starts_[172'800 + 25'200]);
  // 09:41 on the newest day is past its last line, so the last line is returned.
  EXPECT_EQ(at("09:41"), log_->last_line());
  // Later than every line: the last one.
  EXPECT_EQ(at("2026-12-17 00:00"), log_->last_line());
  EXPECT_FALSE(log_->index_numbers().complete());
}

// When no line holds a time, both dated and undated targets give nullopt.
TEST(FindTimeWithoutTimesTest, ALogWithoutTimesHasNothingToGoTo) {
  test::LogFixture fixture;
  const auto log = fixture.open("no\ntimes\nhere\n");
  EXPECT_EQ(find_time(*log, *parse_go_to("2026-12-15 09:41").target), std::nullopt);
  EXPECT_EQ(find_time(*log, *parse_go_to("09:41").target), std::nullopt);
}

}  // namespace
}  // namespace vyn::logs
