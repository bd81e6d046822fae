/*
 * Checks value_lines, which takes the text of a settings file and returns one entry per key line,
 * in file order. Each entry gives the key's section, the key in lower case, and the first and last
 * line its value covers, counted from zero and inclusive. Every LinesCase runs through the one
 * parameterized test, and the cases pin down which lines continue a value, how line ends split
 * lines and what happens around lines the reader refuses.
 */
#include "service/ini_lines.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/case_name.h"

namespace vyn::service {

// gtest uses this to show a ValueLines in a failure message, e.g. {'s', 'k', 1..2}, instead of raw
// bytes.
void PrintTo(const ValueLines& value, std::ostream* out) {
  *out << "{'" << value.section << "', '" << value.key << "', " << value.first_line << ".."
       << value.last_line << "}";
}

namespace {

// Which lines each value of a file came from, as the settings reader groups them.
struct LinesCase {
  const char* name;
  std::string_view text;
  // A range ends at the last line that continues the value: in TrailingCommentAndBlankNotInValue
  // the indented comment and the empty line after "  b" are left out, so k covers 1..2, not 1..4.
  std::vector<ValueLines> expected;
};

class ValueLinesOf : public testing::TestWithParam<LinesCase> {};

// Whole vectors are compared, so a missing, extra or reordered entry fails as surely as a wrong
// line number.
TEST_P(ValueLinesOf, AFile) { EXPECT_EQ(value_lines(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Grouping, ValueLinesOf,
    testing::Values(
        LinesCase{
            "ContinuedByTab", "[s]\nk = a\n\tb\nj = c\n", {{"s", "k", 1, 2}, {"s", "j", 3, 3}}},
        LinesCase{"ContinuedByBlank", "[s]\nk = a\n b\n", {{"s", "k", 1, 2}}},
        LinesCase{"ContinuedByNoBreakSpace", "[s]\nk = a\n\xC2\xA0z\n", {{"s", "k", 1, 2}}},
        LinesCase{"ContinuedByFormFeed", "[s]\nk = a\n\x0cz\n", {{"s", "k", 1, 2}}},
        LinesCase{"ContinuedByVerticalTab", "[s]\nk = a\n\x0bz\n", {{"s", "k", 1, 2}}},
        LinesCase{"ContinuedByIdeographicSpace", "[s]\nk = a\n\xE3\x80\x80z\n", {{"s", "k", 1, 2}}},
        LinesCase{"IndentedKeyContinuedDeeper",
                  "[s]\n  k = a\n   b\n  j = c\n",
                  {{"s", "k", 1, 2}, {"s", "j", 3, 3}}},
        LinesCase{"CommentInsideValue",
                  "[s]\npassword = a\n# note\n  b\nj = 1\n",
                  {{"s", "password", 1, 3}, {"s", "j", 4, 4}}},
        LinesCase{"BlankLinesInsideValue",
                  "[s]\nk = a\n\n \t\n  b\n\n\nj = 1\n",
                  {{"s", "k", 1, 4}, {"s", "j", 7, 7}}},
        LinesCase{
            "TrailingCommentAndBlankNotInValue", "[s]\nk = a\n  b\n  # c\n\n", {{"s", "k", 1, 2}}},
        LinesCase{"DeeperKeyLineContinues", "[s]\nk = a\n  j = b\n", {{"s", "k", 1, 2}}},
        LinesCase{"IndentedHeaderContinues",
                  "[s]\nk = a\n  [t]\nj = 1\n",
                  {{"s", "k", 1, 2}, {"s", "j", 3, 3}}},
        LinesCase{"EmptyValueContinued", "[s]\nk =\n  b\n", {{"s", "k", 1, 2}}},
        LinesCase{"CrLineEnds", "[s]\rk = a\r b\rj = 1\r", {{"s", "k", 1, 2}, {"s", "j", 3, 3}}},
        LinesCase{"CrLfLineEnds",
                  "[s]\r\nk = a\r\n\r\n\tb\r\nj = 1",
                  {{"s", "k", 1, 3}, {"s", "j", 4, 4}}},
        LinesCase{
            "MixedLineEnds", "[s]\r\nk = a\r b\n\r\n c\rj=1", {{"s", "k", 1, 4}, {"s", "j", 5, 5}}},
        LinesCase{"KeyInLowerCase", "[s]\nDB_Password = x\n", {{"s", "db_password", 1, 1}}},
        LinesCase{"SectionToLastBracket", "[db]A]\npassword = x\n", {{"db]A", "password", 1, 1}}},
        LinesCase{"DefaultSection",
                  "[DEFAULT]\nstatus_authkey = x\n",
                  {{"DEFAULT", "status_authkey", 1, 1}}},
        LinesCase{"NothingToRead", "", {}},
        // Lines the reader refuses do not stop the record.
        LinesCase{
            "KeyBeforeAnySection", "k = a\n b\n[s]\nj = 1\n", {{"", "k", 0, 1}, {"s", "j", 3, 3}}},
        LinesCase{"LineOfWordsLeavesValueOpen",
                  "[s]\npassword = a\nwords\n  b\n",
                  {{"s", "password", 1, 3}}},
        LinesCase{"EmptyKeyEndsValue", "[s]\nk = a\n= b\n  c\n", {{"s", "k", 1, 1}}},
        LinesCase{"DuplicateKeysEachListed",
                  "[s]\nk = 1\nK = 2\n  x\n",
                  {{"s", "k", 1, 1}, {"s", "k", 2, 3}}},
        LinesCase{
            "DuplicateSection", "[s]\nk = 1\n[s]\nk = 2\n", {{"s", "k", 1, 1}, {"s", "k", 3, 3}}},
        LinesCase{"ByteOrderMark", "\xEF\xBB\xBF[s]\nk = 1\n", {{"s", "k", 1, 1}}}),
    test::CaseName());

}  // namespace
}  // namespace vyn::service
