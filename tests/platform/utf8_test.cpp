/*
 * Checks three UTF-8 helpers. find_invalid gives the offset of the first byte that starts no valid
 * sequence, or nullopt for valid text. repair replaces bad bytes and keeps valid sequences.
 * escape_controls writes control characters and invalid bytes as escapes, leaving printable text,
 * non-ASCII included, unchanged.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/case_name.h"

namespace vyn::platform::utf8 {
namespace {

struct InvalidCase {
  const char* name;
  std::string_view text;
  // nullopt when the whole text is valid; otherwise the byte offset that find_invalid must give.
  std::optional<std::size_t> first_bad;
};

class FindInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(FindInvalid, ReportsTheFirstBadByte) {
  EXPECT_EQ(find_invalid(GetParam().text), GetParam().first_bad);
}

// The offset is where the bad sequence begins. Truncated reports 2, its lead byte, even though the
// text only ends at 4. Surrogate reports 1, right after its one ASCII byte.
INSTANTIATE_TEST_SUITE_P(Cases, FindInvalid,
                         testing::Values(InvalidCase{"Ascii", "plain", std::nullopt},
                                         InvalidCase{"TwoByte", "caf\xC3\xA9", std::nullopt},
                                         InvalidCase{"FourByte", "\xF0\x9F\x98\x80", std::nullopt},
                                         InvalidCase{"LoneContinuation", "ab\x80", 2},
                                         InvalidCase{"Overlong", "\xC0\xAF", 0},
                                         InvalidCase{"Surrogate", "x\xED\xA0\x80", 1},
                                         InvalidCase{"Truncated", "ok\xE2\x82", 2},
                                         InvalidCase{"BeyondUnicode", "\xF4\x90\x80\x80", 0},
                                         InvalidCase{"Latin1Byte", "na\xEFve", 2}),
                         test::CaseName());

// The one bad byte becomes a three-byte replacement sequence, and the valid two-byte sequence
// after it is kept unchanged.
TEST(Repair, ReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(repair("a\xFF"
                   "b\xC3\xA9"),
            "a\xEF\xBF\xBD"
            "b\xC3\xA9");
}

// Nothing that a terminal, a log reader or a shell takes for the end of a line or a command
// survives; everything printable, non-ASCII included, stays as it is.
TEST(EscapeControls, WritesOutEveryControlCharacter) {
  struct Case {
    std::string_view text;
    std::string_view escaped;
  };
  // Controls come out as named escapes or as backslash-x with two hex digits, and C1 controls and
  // the line and paragraph separators as backslash-u with four. Invalid bytes use lowercase hex.
  // Backslashes already in the text are not doubled, as the first row shows.
  for (const Case& c : std::vector<Case>{
           {"plain C:\\Vyn\\db $(x) 'q'", "plain C:\\Vyn\\db $(x) 'q'"},
           {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
           {"db\n2026-01-01 [error] forged", "db\\n2026-01-01 [error] forged"},
           {std::string_view("nul\0x", 5), "nul\\x00x"},
           {"esc\x1b[2J bell\x07 del\x7f", "esc\\x1b[2J bell\\x07 del\\x7f"},
           {"nel\xC2\x85 csi\xC2\x9b", "nel\\u0085 csi\\u009b"},
           {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u2028ps\\u2029"},
           {"bad\xFF\xC3", "bad\\xff\\xc3"},
           {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
       }) {
    // On failure the input is printed by gtest, so an invisible control byte can be seen.
    EXPECT_EQ(escape_controls(c.text), c.escaped) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace vyn::platform::utf8
