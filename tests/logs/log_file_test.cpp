#include "logs/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "log_fixture.h"
#include "logs/caret_motion.h"
#include "logs/text_range.h"
#include "support/case_name.h"

namespace vyn::logs {
namespace {

using test::LogFixture;

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class SplitsLines : public testing::TestWithParam<SplitCase> {};

// Forward and backward walks, and every offset's line, agree with the lines as written.
TEST_P(SplitsLines, AsAViewShowsThem) {
  LogFixture fixture;
  const auto log = fixture.open(GetParam().bytes);
  EXPECT_EQ(test::texts(*log), GetParam().lines);
  const std::vector<std::uint64_t> forward = test::starts_forward(*log);
  std::vector<std::uint64_t> backward{log->last_line()};
  while (const auto previous = log->previous_line(backward.back())) backward.push_back(*previous);
  EXPECT_EQ(std::vector<std::uint64_t>(backward.rbegin(), backward.rend()), forward);
  for (std::size_t i = 0; i < forward.size(); ++i) {
    const std::uint64_t end = i + 1 < forward.size() ? forward[i + 1] : log->size() + 1;
    for (std::uint64_t at = forward[i]; at < end && at <= log->size(); ++at) {
      ASSERT_EQ(log->line_start_at(at), forward[i]) << "offset " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitsLines,
    testing::Values(SplitCase{"Empty", "", {""}}, SplitCase{"NoFinalBreak", "a\nb", {"a", "b"}},
                    SplitCase{"FinalBreak", "a\nb\n", {"a", "b", ""}},
                    SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b", ""}},
                    SplitCase{"LoneCr", "a\rb", {"a", "b"}},
                    SplitCase{"Mixed", "a\r\n\r\nb\rc\n", {"a", "", "b", "c", ""}},
                    SplitCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"Utf8Bom",
                              "\xEF\xBB\xBF"
                              "caf\xC3\xA9\r\nx",
                              {"caf\xC3\xA9", "x"}},
                    SplitCase{"Utf16LeBom",
                              std::string("\xFF\xFEh\0i\0\r\0\n\0\x0A\x0A\r\0", 14),
                              {"hi", "\xE0\xA8\x8A", ""}},
                    SplitCase{"Utf16BeBom",
                              std::string("\xFE\xFF\0h\0\n\0\r\0\n\x4E\x2D", 12),
                              {"h", "", "\xE4\xB8\xAD"}}),
    vyn::test::CaseName());

struct PieceCase {
  const char* name;
  std::string bytes;
  std::vector<std::uint64_t> starts;  // the lines of the display, pieces included
};

constexpr std::uint64_t pc = piece_bytes;

std::string repeated(std::uint64_t count, std::string_view unit) {
  std::string out;
  for (std::uint64_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::vector<PieceCase> piece_cases() {
  return {
      {"OneLongLine", std::string(3 * pc + 100, 'a'), {0, pc, 2 * pc, 3 * pc}},
      {"StartsInsideAPiece", "x\n" + std::string(3 * pc, 'a'), {0, 2, 2 * pc, 3 * pc}},
      {"StartsAtACut",
       std::string(pc - 1, 'a') + "\n" + std::string(2 * pc + 5, 'b'),
       {0, pc, 2 * pc, 3 * pc}},
      {"CrLfOverACut",
       std::string(pc - 1, 'a') + "\r\n" + std::string(2 * pc, 'b'),
       {0, pc + 1, 3 * pc}},
      {"EndsAtACut", std::string(2 * pc, 'a'), {0, pc}},
      {"Utf16CrLfOverACut",
       "\xFF\xFE" + repeated((pc - 4) / 2, std::string("a\0", 2)) + std::string("\r\0\n\0", 4) +
           repeated(pc, std::string("b\0", 2)),
       {2, pc + 2, 3 * pc}},
  };
}

// A long line is shown in pieces cut at the same offsets whichever way the log is read: walked
// forward or backward, or entered at any place; the pieces hold the file's bytes, none longer
// than two pieces, and each knows whether it goes on or goes on from the one above.
TEST(LogFileTest, LongLinesArePiecesWhicheverWayTheyAreRead) {
  for (const PieceCase& c : piece_cases()) {
    SCOPED_TRACE(c.name);
    LogFixture fixture;
    const auto log = fixture.open(c.bytes);
    const std::vector<std::uint64_t> forward = test::starts_forward(*log);
    EXPECT_EQ(forward, c.starts);
    std::vector<std::uint64_t> backward{log->last_line()};
    while (const auto previous = log->previous_line(backward.back())) {
      backward.push_back(*previous);
    }
    EXPECT_EQ(std::vector<std::uint64_t>(backward.rbegin(), backward.rend()), forward);
    for (std::size_t i = 0; i < forward.size(); ++i) {
      const std::uint64_t next = i + 1 < forward.size() ? forward[i + 1] : log->size() + 1;
      for (const std::uint64_t at : {forward[i], forward[i] + 1, next - 2, next - 1}) {
        if (at < forward[i] || at >= next || at > log->size()) continue;
        EXPECT_EQ(log->line_start_at(at), forward[i]) << "offset " << at;
      }
      const std::shared_ptr<const Line> piece = log->line(forward[i]);
      EXPECT_LE(piece->size(), 2 * pc);
      EXPECT_EQ(piece->view(), std::string_view(c.bytes).substr(forward[i], piece->size()));
      EXPECT_EQ(piece->continues, piece->end == piece->next && !piece->last);
      if (i > 0) {
        EXPECT_EQ(piece->continued, log->line(forward[i - 1])->continues);
      }
    }
  }
}

// Right and Left step over a cut one character at a time, and a copy across it is the file's
// bytes with no line break added.
TEST(LogFileTest, TheCaretAndACopyGoAcrossACut) {
  LogFixture fixture;
  const std::string bytes = std::string(pc - 1, 'a') + "\xC3\xA9" + std::string(pc, 'b');
  const auto log = fixture.open(bytes);
  ASSERT_EQ(log->line_end(0), pc);  // the cut splits the é: its bytes are shown as they are
  const CaretMotion motion(*log, *log, [](char32_t) { return true; });
  EXPECT_EQ(motion.right({0, pc - 1}), (TextPosition{0, pc}));
  EXPECT_EQ(motion.right({0, pc}), (TextPosition{pc, 1}));
  EXPECT_EQ(motion.left({pc, 0}), (TextPosition{0, pc - 1}));
  const TextRequest request{log->file().get(), log->encoding(), "\r\n", nullptr};
  EXPECT_EQ(text_of_range(request, pc - 2, pc + 3),
            "a\xC3\xA9"
            "bb");
}

// Lines of every length across many 64 KiB blocks, with CR LF pairs split by a block's edge:
// the counted numbers and the lines found by number agree with a plain split.
TEST(LogFileTest, CountsLinesAcrossBlocksAndFindsEachByNumber) {
  std::string bytes;
  std::vector<std::uint64_t> starts{0};
  for (int i = 0; bytes.size() < 5 * LineIndex::block_size; ++i) {
    bytes += std::string(static_cast<std::size_t>(i * 7 % 300), 'x');
    bytes += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    starts.push_back(bytes.size());
  }
  // A CR LF across the edge of the third block.
  const std::size_t edge = 3 * LineIndex::block_size;
  bytes.resize(edge - 1);
  bytes += "\r\nafter the edge";
  starts.erase(std::upper_bound(starts.begin(), starts.end(), edge - 1), starts.end());
  starts.push_back(edge + 1);
  LogFixture fixture;
  const auto log = fixture.open(bytes);
  ASSERT_TRUE(test::wait_counted(*log));
  EXPECT_EQ(test::starts_forward(*log), starts);
  EXPECT_DOUBLE_EQ(log->line_count(), static_cast<double>(starts.size()));
  for (std::size_t i = 0; i < starts.size(); i += 37) {
    ASSERT_DOUBLE_EQ(log->line_number(starts[i]), static_cast<double>(i)) << i;
    ASSERT_EQ(log->line_at_number(static_cast<double>(i)), starts[i]) << i;
  }
  EXPECT_EQ(log->line_at_number(static_cast<double>(starts.size() - 1)), edge + 1);
  EXPECT_EQ(log->line(edge + 1)->bytes, "after the edge");
}

// While only the tail is counted, the last lines have their exact numbers counted back from
// the end, a place in the uncounted middle is estimated between them, and any line can be
// reached by its estimated number.
TEST(LogFileTest, TheTailIsNumberedAtOnceAndTheMiddleEstimated) {
  std::string bytes;
  for (int i = 0; i < 100'000; ++i) bytes += "line " + std::to_string(100'000 + i) + "\n";
  Indexer::hold_workers(true);
  LogFixture fixture;
  const auto log = fixture.open(bytes);
  const LineIndex::Numbers numbers = log->index_numbers();
  EXPECT_FALSE(numbers.complete());
  EXPECT_GT(numbers.tail_end, numbers.tail_begin);
  // Every line is 12 bytes: the estimate is all but exact here.
  EXPECT_NEAR(log->line_count(), 100'001, 10);
  const std::uint64_t last = log->last_line();
  EXPECT_EQ(last, bytes.size());
  EXPECT_DOUBLE_EQ(log->line_number(last), log->line_count() - 1);
  const std::uint64_t middle = log->line_at_number(50'000);
  EXPECT_EQ(middle % 12, 0U);
  EXPECT_NEAR(static_cast<double>(middle) / 12, 50'000, 10);
  EXPECT_NEAR(log->line_number(middle), 50'000, 10);
  Indexer::hold_workers(false);
  ASSERT_TRUE(test::wait_counted(*log));
  EXPECT_DOUBLE_EQ(log->line_number(middle), static_cast<double>(middle / 12));
}

// The widest line, measured on the worker as the view measures one line.
TEST(LogFileTest, TheWorkerFindsTheWidestLine) {
  const auto measure = [] {
    return [](char32_t code) { return code == U'\u00E9' ? 10.0 : code >= 0x3000 ? 14.0 : 7.0; };
  };
  std::string bytes;
  for (int i = 0; i < 20'000; ++i)
    bytes += "2026-12-15 04:48:21 INFO line " + std::to_string(i) + "\r\n";
  bytes += "\tcaf\xC3\xA9 \xE6\x97\xA5\r\n";  // 8 cells, 3 + 10, a blank, a wide one: 14 * 7 + 14
  bytes += std::string(70, 'w') + "\n" + "last";
  LogFixture fixture;
  const auto log = fixture.open(bytes, measure);
  ASSERT_TRUE(test::wait_counted(*log));
  EXPECT_DOUBLE_EQ(log->widest(), 70 * 7.0);
  const auto wide = fixture.open("short\n\tcaf\xC3\xA9 \xE6\x97\xA5", measure);
  ASSERT_TRUE(test::wait_counted(*wide));
  EXPECT_DOUBLE_EQ(wide->widest(), 8 * 7.0 + 3 * 7.0 + 10.0 + 7.0 + 14.0);
}

TEST(LogFileTest, ProblemsAreNamed) {
  LogFixture fixture;
  const LogFile::Opened missing = LogFile::open(fixture.dir().file("absent.log"));
  EXPECT_FALSE(missing.log);
  EXPECT_EQ(describe(missing.problem, missing.reason), "does not exist");
  std::filesystem::create_directory(fixture.dir().path() / "folder.log");
  const LogFile::Opened folder = LogFile::open(fixture.dir().file("folder.log"));
  EXPECT_EQ(describe(folder.problem, folder.reason), "is a folder, not a log file");
}

class RefreshTest : public testing::Test {
 protected:
  void append(std::string_view bytes) {
    std::ofstream(fixture_.path(), std::ios::binary | std::ios::app) << bytes;
  }
  LogFixture fixture_;
};

// Appended lines join the lines shown; a CR at the old end that becomes a CR LF does not leave
// an empty line behind.
TEST_F(RefreshTest, AppendedLinesAreCountedAndShown) {
  const auto log = fixture_.open("one\ntwo\r");
  ASSERT_TRUE(test::wait_counted(*log));
  EXPECT_EQ(log->refresh().change, LogFile::Change::none);
  append("\nthree\nfour");
  EXPECT_EQ(log->refresh().change, LogFile::Change::grew);
  EXPECT_EQ(test::texts(*log), (std::vector<std::string>{"one", "two", "three", "four"}));
  ASSERT_TRUE(test::wait_counted(*log));
  EXPECT_DOUBLE_EQ(log->line_count(), 4);
  EXPECT_DOUBLE_EQ(log->line_number(log->last_line()), 3);
}

TEST_F(RefreshTest, TruncationRotationAndAMissingFileAreToldApart) {
  const auto log = fixture_.open("one\ntwo\n");
  fixture_.dir().write("agent.log", "o");
  EXPECT_EQ(log->refresh().change, LogFile::Change::truncated);
  std::filesystem::rename(fixture_.path(), fixture_.dir().file("agent.1.log"));
  EXPECT_EQ(log->refresh().change, LogFile::Change::missing);
  fixture_.dir().write("agent.log", "one\ntwo\nthree\n");
  EXPECT_EQ(log->refresh().change, LogFile::Change::replaced);
}

// A log renamed away is still read as it was, whatever stands under its name now.
TEST_F(RefreshTest, ARotatedLogIsStillReadFromTheOldFile) {
  const auto log = fixture_.open("one\ntwo\n");
  std::filesystem::rename(fixture_.path(), fixture_.dir().file("agent.1.log"));
  fixture_.dir().write("agent.log", "new\n");
  EXPECT_EQ(log->refresh().change, LogFile::Change::replaced);
  EXPECT_EQ(test::texts(*log), (std::vector<std::string>{"one", "two", ""}));
}

TEST_F(RefreshTest, AFileRewrittenFromItsStartIsReplacedNotGrown) {
  const auto log = fixture_.open("one\ntwo\n");
  // The same file, cut and written again past its old length between two looks.
  std::ofstream(fixture_.path(), std::ios::binary | std::ios::trunc) << "ONE\ntwo\nthree\n";
  EXPECT_EQ(log->refresh().change, LogFile::Change::replaced);
}

}  // namespace
}  // namespace vyn::logs
