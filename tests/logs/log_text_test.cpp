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

TEST(LogTextTest, WidestLineCountsColumns) {
  EXPECT_EQ(LogText(std::string("ab\nabcdef\r\nx\tz")).widest_line_columns(), 9U);
}

TEST(LogTextTest, LoadReadsTheWholeFileOrNothing) {
  test::TempDir dir;
  dir.write("agent.log", "one\r\ntwo\r\n");
  EXPECT_EQ(lines_of(LogText::load(dir.file("agent.log"))),
            (std::vector<std::string>{"one", "two", ""}));
  const LogText missing = LogText::load(dir.file("absent.log"));
  EXPECT_EQ(missing.line_count(), 1U);
  EXPECT_EQ(missing.size_bytes(), 0U);
}

}  // namespace
}  // namespace vyn::logs
