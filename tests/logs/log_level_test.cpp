/*
 * Checks how levels are read from log lines. header_level gives a level, Level::none for a header
 * without one, or nullopt for a line with no header. line_level gives continuation lines the level
 * of the header above them. find_level_line steps to the next or previous line at least as grave
 * as asked. error_marks places error and critical lines as fractions of the line count, only for
 * the tail until the indexer has counted the rest.
 */
#include "logs/log_level.h"

#include <gtest/gtest.h>

#include <string>

#include "log_fixture.h"
#include "logs/indexer.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

TEST(LogLevelTest, TheHeaderNamesTheLevelOrTheLineContinuesARecord) {
  struct Case {
    std::string line;
    std::optional<Level> level;
  } cases[] = {
      {"2026-12-15 09:41:07,123 ERROR agent: no database", Level::error},
      {"2026-12-15 09:41:07,123 - agent - WARNING - disk", Level::warning},
      {"2026-12-15T09:41:07 [CRITICAL] down", Level::critical},
      {"09:41:07 DEBUG poll", Level::debug},
      {"INFO:root:started", Level::info},
      {"WARN: short", Level::warning},
      {"2026-12-15 09:41:07,123 heartbeat", Level::none},
      // A level word inside another word, or only in the message far right, is no level.
      {"2026-12-15 09:41:07,123 INFORMATION", Level::none},
      {"2026-12-15 09:41:07,123 x" + std::string(100, ' ') + "ERROR", Level::none},
      // No header: the further lines of the record above.
      {"Traceback (most recent call last):", std::nullopt},
      {"  File \"agent.py\", line 3, in run", std::nullopt},
      {"ValueError: ERROR in the message", std::nullopt},
      {"", std::nullopt},
      {"2026-12-15 09:4", std::nullopt},
  };
  // header_level reads through the decoder, so its rules apply to characters whatever their byte
  // width.
  const CharDecoder utf8(Encoding::utf8);
  for (const Case& c : cases) EXPECT_EQ(header_level(utf8, c.line), c.level) << c.line;
  // A header is read as characters: the same line in UTF-16.
  const CharDecoder utf16(Encoding::utf16le);
  std::string wide;
  // Each ASCII byte followed by a zero byte is its UTF-16 LE unit.
  for (const char c : std::string_view("09:41:07 ERROR x")) wide += std::string{c, '\0'};
  EXPECT_EQ(header_level(utf16, wide), Level::error);
}

TEST(LogLevelTest, ATracebackBelongsToTheErrorAbove) {
  const std::string text =
      "2026-12-15 09:41:07,123 ERROR failed\n"  // 0
      "Traceback (most recent call last):\n"    // 37
      "  File \"a.py\", line 1\n"               // 72
      "KeyError: 'x'\n"                         // 94
      "2026-12-15 09:41:08,000 INFO next\n"     // 108
      "plain\n";                                // 142
  test::LogFixture fixture;
  const auto log = fixture.open("untimed first\n" + text);
  // The length of "untimed first" with its newline is 14, so each offset noted in the text shifts
  // by 14.
  const std::uint64_t o = 14;
  // A line with no header and no record above it reads as Level::none. The traceback lines take
  // ERROR from the header at o, and "plain" takes INFO from the header at o + 108.
  const std::pair<std::uint64_t, Level> expected[] = {
      {0, Level::none},       {o, Level::error},      {o + 37, Level::error},
      {o + 72, Level::error}, {o + 94, Level::error}, {o + 108, Level::info},
      {o + 142, Level::info},
  };
  for (const auto& [start, level] : expected) EXPECT_EQ(line_level(*log, start), level) << start;
}

// Lines of INFO with a few graver ones far apart: the search reads slice after slice.
class LevelSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 60'000; ++i) {
      if (i == 100 || i == 30'000 || i == 59'000) graver_.push_back(bytes_.size());
      const char* level = i == 100      ? "WARNING"
                          : i == 30'000 ? "CRITICAL"
                          : i == 59'000 ? "ERROR"
                                        : "INFO";
      bytes_ += "2026-12-15 09:41:07,123 " + std::string(level) + " line " + std::to_string(i) +
                (i == 40'000 ? " an ERROR in the text only" : "") + "\r\n";
    }
    log_ = fixture_.open(bytes_);
  }
  std::optional<std::uint64_t> find(std::uint64_t from, bool backward, Level least) {
    // Neither a cancel flag nor a progress counter is given.
    const SearchScope scope{log_->file().get(), log_->begin(), log_->size(), nullptr, nullptr};
    return find_level_line(scope, log_->encoding(), from, backward, least);
  }

  std::string bytes_;
  std::vector<std::uint64_t> graver_;
  test::LogFixture fixture_;
  std::unique_ptr<LogFile> log_;
};

TEST_F(LevelSearchTest, FindsTheNextAndThePreviousGraverLine) {
  // The start line itself is skipped: from graver_[0] the next hit is graver_[1]. With
  // Level::error the warning at 100 is passed over for the critical line. Backward from the
  // critical line, asking for critical finds nothing, since only the warning lies before it.
  EXPECT_EQ(find(0, false, Level::warning), graver_[0]);
  EXPECT_EQ(find(graver_[0], false, Level::warning), graver_[1]);
  EXPECT_EQ(find(graver_[1], false, Level::warning), graver_[2]);
  EXPECT_EQ(find(graver_[2], false, Level::warning), std::nullopt);
  EXPECT_EQ(find(0, false, Level::error), graver_[1]);
  EXPECT_EQ(find(log_->last_line(), true, Level::warning), graver_[2]);
  EXPECT_EQ(find(graver_[2], true, Level::warning), graver_[1]);
  EXPECT_EQ(find(graver_[1], true, Level::critical), std::nullopt);
  EXPECT_EQ(find(graver_[0], true, Level::warning), std::nullopt);
}

TEST_F(LevelSearchTest, TheScrollBarsMarksShowTheErrorsOfThePartCounted) {
  ASSERT_TRUE(test::wait_counted(*log_));
  const std::vector<double> marks = log_->error_marks();
  // The critical line at 30,000 of 60,001 and the error at 59,000; the warning is no error,
  // nor the word in a message.
  ASSERT_EQ(marks.size(), 2U);
  EXPECT_NEAR(marks[0], 30'000.0 / 60'001, 0.002);
  EXPECT_NEAR(marks[1], 59'000.0 / 60'001, 0.002);
}

TEST_F(LevelSearchTest, OnlyTheTailIsMarkedBeforeTheRestIsCounted) {
  // Holding the workers keeps the indexer from counting. The log opened next then knows only its
  // tail, and of the graver lines only the error at 59,000 lies in it.
  Indexer::hold_workers(true);
  test::LogFixture other;
  const auto log = other.open(bytes_);
  const std::vector<double> marks = log->error_marks();
  // Released before the assertions, because a failing ASSERT returns at once and would leave the
  // workers held for later tests.
  Indexer::hold_workers(false);
  ASSERT_EQ(marks.size(), 1U);
  EXPECT_NEAR(marks[0], 59'000.0 / 60'001, 0.01);
}

}  // namespace
}  // namespace vyn::logs
