/*
 * Tests LogText. It splits bytes into lines at LF, CR LF or a lone CR, expands tabs and marks
 * which lines are plain. It also maps byte offsets back to lines and loads a file whole or as
 * empty text.
 */
#include "logs/log_text.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/temp_dir.h"

namespace vyn::logs {
namespace {

std::vector<std::string> lines_of(const LogText& text) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < text.line_count(); ++i) lines.push_back(text.line(i));
  return lines;
}

struct SplitCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::string> lines;
};

class SplitsLines : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitsLines, AsAViewShowsThem) {
  EXPECT_EQ(lines_of(LogText(std::string(GetParam().bytes))), GetParam().lines);
}

// A final break leaves an empty line after it, so empty input has one line, and CR then CR LF is
// two breaks. Tabs stop every eight columns: the first pads x to column 8, and the second pads
// seven spaces to column 16.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitsLines,
    testing::Values(SplitCase{"Empty", "", {""}},
                    SplitCase{"NoFinalBreak", "a\nb", {"a", "b"}},
                    SplitCase{"FinalBreak", "a\nb\n", {"a", "b", ""}},
                    SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b", ""}},
                    SplitCase{"LoneCr", "a\rb", {"a", "b"}},
                    SplitCase{"Mixed", "a\r\n\r\nb\rc\n", {"a", "", "b", "c", ""}},
                    SplitCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"Tabs", "\tx\tyz", {"        x       yz"}}),
    test::CaseName());

TEST(LogTextTest, PlainLinesAndTheLongestOfThem) {
  // Long enough for the 16-byte scan, with specials on both sides of a block's edge.
  const std::string bytes = "0123456789abcdef0123\r\n\tx\nplain\r\n\xC3\xA9t\xC3\xA9\rend";
  const LogText text(bytes);
  ASSERT_EQ(text.line_count(), 5U);
  // The second line holds a tab and the fourth holds non-ASCII bytes, so neither is plain. The
  // longest plain line is the first, at 20 bytes.
  const std::vector<bool> plain{true, false, true, false, true};
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(text.is_plain(i), plain[i]) << i;
  EXPECT_EQ(text.longest_plain_line(), 20U);
  EXPECT_EQ(text.line_at(0), 0U);
  EXPECT_EQ(text.line_at(21), 0U);  // the LF of the first line's CR LF
  EXPECT_EQ(text.line_at(22), 1U);
  // An offset at the very end of the bytes belongs to the last line.
  EXPECT_EQ(text.line_at(bytes.size()), 4U);
}

TEST(LogTextTest, ManyLinesAcrossScanBlocks) {
  std::string bytes;
  // Line i has i % 37 bytes and ends in CR LF when i is a multiple of 3. The final break adds a
  // 1001st line, and the longest line is 36 bytes.
  for (int i = 0; i < 1000; ++i) bytes += std::string(static_cast<std::size_t>(i % 37), 'x') + (i % 3 ? "\n" : "\r\n");
  const LogText text(bytes);
  ASSERT_EQ(text.line_count(), 1001U);
  for (std::size_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(text.line_bytes(i).size(), i % 37) << i;
    ASSERT_TRUE(text.is_plain(i)) << i;
  }
  EXPECT_EQ(text.longest_plain_line(), 36U);
}

TEST(LogTextTest, LoadReadsTheWholeFileOrNothing) {
  test::TempDir dir;
  dir.write("agent.log", "one\r\ntwo\r\n");
  EXPECT_EQ(lines_of(LogText::load(dir.file("agent.log"))),
            (std::vector<std::string>{"one", "two", ""}));
  const LogText missing = LogText::load(dir.file("absent.log"));
  // A missing file loads as empty text: one empty line and no bytes.
  EXPECT_EQ(missing.line_count(), 1U);
  EXPECT_EQ(missing.size_bytes(), 0U);
}

}  // namespace
}  // namespace vyn::logs
