/*
 * Checks lower() against a table of inputs paired with the lower-cased texts that Python's
 * str.lower() gives. The rows cover ASCII, several scripts and letter forms, mappings from one
 * character to several, the context rule for capital sigma, and input that is not valid UTF-8.
 */
#include "platform/unicode_case.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::platform::unicode {
namespace {

// Expected texts are what Python 3's str.lower() gives.
struct LowerCase {
  const char* name;
  std::string_view text;
  std::string_view lower;
};

class Lower : public testing::TestWithParam<LowerCase> {};

TEST_P(Lower, MatchesPythonsStrLower) { EXPECT_EQ(lower(GetParam().text), GetParam().lower); }

// Rows to note: DottedCapitalI grows from two bytes to three, so the output length can differ from
// the input length. The sigma rows take the final form only when a letter comes before the sigma
// and no letter follows, looking past '.', the apostrophe and the combining mark. The last row
// shows that when the input is not valid UTF-8, only ASCII letters are lowered and every other
// byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lower,
    testing::Values(LowerCase{"Ascii", "Status_Port", "status_port"},
                    LowerCase{"Latin1", "\xC3\x84key", "\xC3\xA4key"},       // Äkey
                    LowerCase{"DottedCapitalI", "\xC4\xB0", "i\xCC\x87"},    // İ: i + U+0307
                    LowerCase{"CapitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F"},  // ẞ
                    LowerCase{"Armenian", "\xD4\xB1\xD4\xB2", "\xD5\xA1\xD5\xA2"},        // ԱԲ
                    LowerCase{"FullWidth", "\xEF\xBC\xA1", "\xEF\xBD\x81"},               // Ａ
                    LowerCase{"Georgian", "\xE1\x82\xA0", "\xE2\xB4\x80"},                // Ⴀ
                    LowerCase{"Deseret", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},         // 𐐀
                    LowerCase{"Titlecase", "\xC7\x85", "\xC7\x86"},                       // ǅ
                    LowerCase{"RomanNumeral", "\xE2\x85\xAB", "\xE2\x85\xBB"},            // Ⅻ
                    LowerCase{"CircledLetter", "\xE2\x92\xB6", "\xE2\x93\x90"},           // Ⓐ
                    LowerCase{"SigmaAlone", "\xCE\xA3", "\xCF\x83"},                      // Σ
                    LowerCase{"SigmaEndsAWord", "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},  // ΟΣ
                    LowerCase{"SigmaBeforeIgnorableThenLetter", "\xCE\x91\xCE\xA3.\xCE\x92",
                              "\xCE\xB1\xCF\x83.\xCE\xB2"},  // ΑΣ.Β
                    LowerCase{"SigmaBeforeIgnorableAtEnd", "\xCE\x91\xCE\xA3'",
                              "\xCE\xB1\xCF\x82'"},  // ΑΣ'
                    LowerCase{"SigmaBeforeCombiningMark", "\xCE\x91\xCE\xA3\xCC\x81",
                              "\xCE\xB1\xCF\x82\xCC\x81"},  // ΑΣ + U+0301
                    LowerCase{"NotUtf8FoldsAsciiOnly", "A\xC4", "a\xC4"}),
    test::CaseName());

}  // namespace
}  // namespace vyn::platform::unicode
