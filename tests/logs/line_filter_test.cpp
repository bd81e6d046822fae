/*
 * Tests LineFilter, which scans an opened log and keeps the start offset of each line matching a
 * Pattern. It then answers walks, numbering and lookups over the kept lines. Both tests poll until
 * the filter reports it has finished.
 */
#include "logs/line_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "log_fixture.h"

namespace vyn::logs {
namespace {

// Polls every millisecond for up to 30 seconds, so a filter that never finishes fails the test
// instead of hanging it.
void wait_finished(const LineFilter& filter) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!filter.finished() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(filter.finished());
}

TEST(LineFilterTest, KeepsEachLineThatHoldsTheTextOnce) {
  std::string bytes;
  std::vector<std::uint64_t> expected;
  // Each line with i % 1000 == 7 holds the text twice in two different cases, 200 lines in all.
  // The filter is given upper case, so these lines must match regardless of case and still be kept
  // only once.
  for (int i = 0; i < 200'000; ++i) {
    if (i % 1000 == 7) expected.push_back(bytes.size());
    bytes +=
        i % 1000 == 7 ? "an Error and an error again\r\n" : "line " + std::to_string(i) + "\r\n";
  }
  test::LogFixture fixture;
  const auto log = fixture.open(bytes);
  LineFilter filter(log->file(), log->encoding(), log->size(),
                    Pattern("ERROR", false, log->encoding()));
  wait_finished(filter);
  ASSERT_EQ(filter.count(), expected.size());
  EXPECT_FALSE(filter.full());
  // done() is the number of bytes scanned, here the whole log.
  EXPECT_EQ(filter.done(), bytes.size());
  EXPECT_EQ(filter.first_line(), expected.front());
  EXPECT_EQ(filter.last_line(), expected.back());
  EXPECT_EQ(filter.next_line(expected[3]), expected[4]);
  EXPECT_EQ(filter.previous_line(expected[3]), expected[2]);
  EXPECT_FALSE(filter.previous_line(expected[0]));
  EXPECT_EQ(filter.line_at_number(5), expected[5]);
  // Kept lines are numbered from 0, so the sixth kept line is number 5.
  EXPECT_DOUBLE_EQ(filter.line_number(expected[5]), 5);
  // The kept line at or after a place of the log, as the view goes back and forth.
  EXPECT_EQ(filter.line_near(expected[5] - 10), expected[5]);
  // The stored bytes of a kept line leave out its CR LF.
  EXPECT_EQ(log->line(expected[5])->bytes, "an Error and an error again");
}

TEST(LineFilterTest, NothingFoundIsEmpty) {
  test::LogFixture fixture;
  const auto log = fixture.open("one\ntwo\n");
  LineFilter filter(log->file(), log->encoding(), log->size(),
                    Pattern("three", false, log->encoding()));
  wait_finished(filter);
  EXPECT_TRUE(filter.empty());
  EXPECT_DOUBLE_EQ(filter.line_count(), 0);
}

}  // namespace
}  // namespace vyn::logs
