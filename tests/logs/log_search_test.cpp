/*
 * Tests the find bar's search over a log file. find_around looks forward from a start offset, or
 * strictly backward, and wraps past the other end when nothing is found. Pattern folds case over
 * Unicode and matches in the log's own encoding. find_first and find_last search a byte range in
 * slices, add the bytes they read to a shared counter and give up when the cancel flag is set.
 * Each search() call writes and opens a fresh log.
 */
#include "logs/log_search.h"

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "support/case_name.h"

namespace vyn::logs {
namespace {

using test::LogFixture;

DetectedEncoding utf8() { return {Encoding::utf8, 0, false}; }

// Runs a search over `bytes` as the find bar runs it.
std::optional<Found> search(std::string_view bytes, const Pattern& pattern, std::uint64_t start,
                            bool backward, std::uint64_t begin = 0) {
  LogFixture fixture;
  const auto log = fixture.open(bytes);
  // begin lets a test skip leading bytes, such as the two-byte mark of the UTF-16 log below.
  const SearchScope scope{log->file().get(), begin, log->size()};
  return find_around(scope, pattern, start, backward);
}

struct FindCase {
  const char* name;
  std::string needle;
  bool match_case;
  std::uint64_t start;
  bool backward;
  // offset is where the match starts, or nullopt for none. wrapped says whether the search had to
  // go on from the other end of the text.
  std::optional<std::uint64_t> offset;
  bool wrapped;
};

// Offsets:        0         1         2         3
//                 0123456789012345678901234567890123456789
const std::string text = "Error one\nwarning\nerror two\nlast ERROR";

class FindsAround : public testing::TestWithParam<FindCase> {};

TEST_P(FindsAround, TheExpectedMatch) {
  const FindCase& c = GetParam();
  const auto found = search(text, Pattern(c.needle, c.match_case, utf8()), c.start, c.backward);
  ASSERT_EQ(found.has_value(), c.offset.has_value());
  if (!found) return;
  EXPECT_EQ(found->match.offset, *c.offset);
  EXPECT_EQ(found->wrapped, c.wrapped);
}

// In text, "Error" is at 0, "error" at 18 and "ERROR" at 33, ending at 38. Forward includes the
// start: from 0 it finds 0 and from 1 it finds 18. From 34 no match starts later, so it wraps to
// 0. Backward is strict: from 18 it finds 0, and from 0 it wraps to 33. From 30 a match ending
// exactly at the text's end is still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindsAround,
    testing::Values(FindCase{"ForwardFromStart", "error", false, 0, false, 0, false},
                    FindCase{"ForwardSkipsToNext", "error", false, 1, false, 18, false},
                    FindCase{"ForwardWraps", "error", false, 34, false, 0, true},
                    FindCase{"MatchCase", "error", true, 0, false, 18, false},
                    FindCase{"MatchCaseUpper", "ERROR", true, 0, false, 33, false},
                    FindCase{"BackwardFromEnd", "error", false, 38, true, 33, false},
                    FindCase{"BackwardStrictlyBefore", "error", false, 18, true, 0, false},
                    FindCase{"BackwardWraps", "error", false, 0, true, 33, true},
                    FindCase{"AtTheVeryEnd", "ERROR", false, 30, false, 33, false},
                    FindCase{"NoMatch", "fatal", false, 10, false, std::nullopt, false},
                    FindCase{"LongerThanText", std::string(100, 'e'), false, 0, false, std::nullopt,
                             false}),
    vyn::test::CaseName());

struct CaseFoldCase {
  const char* name;
  std::string needle;  // UTF-8
  std::string log;     // UTF-8
  std::optional<std::uint64_t> offset;
  std::size_t length;
};

class IgnoresCaseInUnicode : public testing::TestWithParam<CaseFoldCase> {};

// Offsets and lengths count the log's bytes, not the needle's, so a one-byte letter can match a
// three-byte one.
TEST_P(IgnoresCaseInUnicode, AsPythonLowerCasesIt) {
  const CaseFoldCase& c = GetParam();
  const auto found = search(c.log, Pattern(c.needle, false, utf8()), 0, false);
  ASSERT_EQ(found.has_value(), c.offset.has_value());
  if (!found) return;
  EXPECT_EQ(found->match.offset, *c.offset);
  EXPECT_EQ(found->match.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IgnoresCaseInUnicode,
    testing::Values(CaseFoldCase{"Umlaut",
                                 "\xC3\xBC"
                                 "berpr\xC3\xBC"
                                 "fung",
                                 "x \xC3\x9C"
                                 "berpr\xC3\x9C"
                                 "fung",
                                 2, 13},
                    CaseFoldCase{"UpperFindsLower",
                                 "\xC3\x9C"
                                 "BER",
                                 "\xC3\xBC"
                                 "ber",
                                 0, 5},
                    CaseFoldCase{"Cyrillic", "\xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9A\xD0\x90",
                                 "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0!", 0, 12},
                    CaseFoldCase{"KelvinSignIsK", "k", "\xE2\x84\xAA", 0, 3},
                    CaseFoldCase{"FinalSigma", "\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", 6,
                                 2},
                    CaseFoldCase{"MixedLengths", "ok", "O\xE2\x84\xAA", 0, 4},
                    CaseFoldCase{"NotAnotherLetter", "\xC3\xBC", "u", std::nullopt, 0}),
    vyn::test::CaseName());

TEST(LogSearchTest, AnotherEncodingIsSearchedInItsOwnBytes) {
  // "Überprüfung" in UTF-16 LE after its byte-order mark, one unit off in the middle.
  std::string log("\xFF\xFE", 2);
  const std::string word =
      "x\xC3\x9C"
      "berpr\xC3\xBC"
      "fung";
  std::string encoded;
  ASSERT_TRUE(encode(word, Encoding::utf16le, encoded));
  log += encoded;
  const DetectedEncoding utf16{Encoding::utf16le, 2, false};
  const auto found = search(log,
                            Pattern("\xC3\xBC"
                                    "BERPR\xC3\x9C"
                                    "FUNG",
                                    false, utf16),
                            2, false, 2);
  ASSERT_TRUE(found);
  // Offset 4 is the two-byte mark plus the two bytes of 'x'; length 22 is eleven characters of two
  // bytes each.
  EXPECT_EQ(found->match.offset, 4U);
  EXPECT_EQ(found->match.length, 22U);
  // A unit's second byte is never the start of a match.
  const auto odd = search(std::string("\xFF\xFE\x41\x00\x41\x00", 6),
                          Pattern("\xE4\x84\x80", true, utf16), 2, false, 2);
  EXPECT_FALSE(odd);
}

TEST(LogSearchTest, FindsAcrossSlicesAndStopsWhenCancelled) {
  // Matches near 16-byte block edges and across a slice boundary.
  std::string big(9u << 20, '.');
  const std::uint64_t at = (4u << 20) - 3;  // straddles the first slice's end
  big.replace(at, 6, "needle");
  big.replace(15, 6, "NEEDLE");
  LogFixture fixture;
  const auto log = fixture.open(big);
  std::atomic<std::uint64_t> done{0};
  SearchScope scope{log->file().get(), 0, log->size(), nullptr, &done};
  const Pattern needle("needle", false, utf8());
  // find_first from 16 passes over the match at 15, which begins before the range, and finds the
  // one across the slice edge. find_last up to at cannot take the match starting at at, so it
  // returns the uppercase one at 15.
  EXPECT_EQ(find_first(scope, needle, 16, big.size())->offset, at);
  EXPECT_EQ(find_last(scope, needle, 0, big.size())->offset, at);
  EXPECT_EQ(find_last(scope, needle, 0, at)->offset, 15U);
  // done is shared by the three searches above, which between them read more than the file's size.
  EXPECT_GT(done.load(), big.size());
  // With cancel already set, find_first returns nothing even though a match lies in range.
  const std::atomic<bool> cancel{true};
  scope.cancel = &cancel;
  EXPECT_FALSE(find_first(scope, needle, 16, big.size()));
}

}  // namespace
}  // namespace vyn::logs
