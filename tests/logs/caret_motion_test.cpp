/*
 * Checks CaretMotion over a small log with a CRLF line, a LF line, an empty line and a last line
 * without a break. A position is the byte offset of its line's start plus a byte offset within
 * that line. Moves step whole UTF-8 characters, cross line breaks and stop at both ends. Clamping
 * pulls a place into a line and onto a character's first byte, and word_at picks the run of one
 * kind around a place. With a LineFilter in place of the log's lines, the moves skip lines the
 * filter drops.
 */
#include "logs/caret_motion.h"

#include <gtest/gtest.h>

#include <thread>

#include "log_fixture.h"
#include "logs/line_filter.h"

namespace vyn::logs {
namespace {

using P = TextPosition;

// Letters by ASCII only, and every other character as a letter (as "ü" is).
bool test_word(char32_t code) {
  // (code | 0x20) folds ASCII capitals to small letters, 'G' 0x47 giving 'g' 0x67, so one range
  // test covers both cases.
  return code == U'_' || code >= 0x80 || (code >= U'0' && code <= U'9') ||
         ((code | 0x20) >= U'a' && (code | 0x20) <= U'z');
}

// Lines: 0 "first", 7 "Grüße, wörld_2  x" (ü, ß and ö take two bytes each), 28 "", 29 "end".
constexpr std::string_view text =
    "first\r\nGr\xC3\xBC\xC3\x9F"
    "e, w\xC3\xB6rld_2  x\n\nend";

class CaretMotionTest : public testing::Test {
 protected:
  void SetUp() override { log_ = fixture_.open(text); }
  // The second argument supplies the lines to walk: the log itself here, the filter in
  // MovesThroughTheLinesAFilterKeeps.
  CaretMotion motion() { return CaretMotion(*log_, *log_, test_word); }

  test::LogFixture fixture_;
  std::unique_ptr<LogFile> log_;
};

struct Step {
  const char* name;
  TextPosition (CaretMotion::*move)(TextPosition) const;
  P from;
  P to;
};

TEST_F(CaretMotionTest, StepsByCharactersAndWordsOverLineBreaksAndStopsAtTheEnds) {
  const Step steps[] = {
      {"right within a line", &CaretMotion::right, {0, 1}, {0, 2}},
      {"right over a two-byte character", &CaretMotion::right, {7, 2}, {7, 4}},
      {"right over the break", &CaretMotion::right, {0, 5}, {7, 0}},
      {"right at the very end", &CaretMotion::right, {29, 3}, {29, 3}},
      {"left over a two-byte character", &CaretMotion::left, {7, 6}, {7, 4}},
      {"left over the break to the line's end", &CaretMotion::left, {7, 0}, {0, 5}},
      {"left at the very start", &CaretMotion::left, {0, 0}, {0, 0}},
      {"word right over the word and the gap", &CaretMotion::word_right, {7, 0}, {7, 9}},
      {"word right takes the underscore and digits", &CaretMotion::word_right, {7, 9}, {7, 19}},
      {"word right from a line's end", &CaretMotion::word_right, {7, 20}, {28, 0}},
      {"word left to the word's start", &CaretMotion::word_left, {7, 14}, {7, 9}},
      {"word left from a word's start to the one before", &CaretMotion::word_left, {7, 9}, {7, 0}},
      {"word left from a line's start", &CaretMotion::word_left, {29, 0}, {28, 0}},
  };
  for (const Step& step : steps) {
    // Calls the step's member function through its pointer on a fresh CaretMotion.
    EXPECT_EQ((motion().*step.move)(step.from), step.to) << step.name;
  }
}

TEST_F(CaretMotionTest, ClampsIntoTheLineAndOntoACharactersStart) {
  EXPECT_EQ(motion().clamped({0, 99}), (P{0, 5}));
  // Offset 3 is the second byte of "ü", so the place moves back to its first byte at 2.
  EXPECT_EQ(motion().clamped({7, 3}), (P{7, 2}));  // inside "ü"
  // Not a line's start: the end of the line that holds it.
  EXPECT_EQ(motion().clamped({9, 0}), (P{7, 20}));
  EXPECT_EQ(motion().line_end(7), (P{7, 20}));
}

TEST_F(CaretMotionTest, WordAtTakesTheRunOfOneKindAroundThePlace) {
  struct Case {
    P at;
    P from;
    P to;
  } cases[] = {
      {{7, 3}, {7, 0}, {7, 7}},     // inside "Grüße"
      {{7, 7}, {7, 0}, {7, 7}},     // just past its end
      {{7, 8}, {7, 7}, {7, 9}},     // inside ", "
      {{7, 18}, {7, 17}, {7, 19}},  // the blanks before "x"
      {{29, 3}, {29, 0}, {29, 3}},  // past the last word of the log
  };
  for (const Case& c : cases) {
    const Selection word = motion().word_at(c.at);
    EXPECT_EQ(word.start(), c.from) << c.at.offset;
    EXPECT_EQ(word.end(), c.to) << c.at.offset;
  }
  // The empty line has no run to take.
  EXPECT_TRUE(motion().word_at({28, 0}).empty());
}

TEST_F(CaretMotionTest, MovesThroughTheLinesAFilterKeeps) {
  // Pattern "r" keeps "first" and the "wörld" line, and drops the empty line and "end".
  LineFilter filter(log_->file(), log_->encoding(), log_->size(),
                    Pattern("r", false, log_->encoding()));
  while (!filter.finished()) std::this_thread::yield();
  const CaretMotion kept(*log_, filter, test_word);
  EXPECT_EQ(kept.right({0, 5}), (P{7, 0}));
  EXPECT_EQ(kept.walk(0, 5), 7U);
  EXPECT_EQ(kept.left({7, 0}), (P{0, 5}));
  const Selection all = kept.all();
  EXPECT_EQ(all.start(), (P{0, 0}));
  // all() spans from the log's start to the end of the last kept line, not of the log.
  EXPECT_EQ(all.end(), (P{7, 20}));
  EXPECT_EQ(motion().walk(29, -2), 7U);
}

}  // namespace
}  // namespace vyn::logs
