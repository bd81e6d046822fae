#include "tools/secret_scrubber.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::tools {
namespace {

using namespace std::string_literals;

struct ScrubCase {
  const char* name;
  std::vector<std::string> secrets;
  std::string text;
  std::string scrubbed;
};

class ScrubSecrets : public testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubSecrets, ReplacesEveryFormOfASecret) {
  EXPECT_EQ(scrub_secrets(GetParam().text, GetParam().secrets), GetParam().scrubbed);
}

INSTANTIATE_TEST_SUITE_P(
    Bundle, ScrubSecrets,
    testing::Values(
        ScrubCase{"LongEnoughSecretsWhereverTheyStand",
                  {"ab-secret", "ab-secret-cd", "abc", ""},
                  "login ab-secret-cd failed for ab-secret; key abc",
                  "login ******** failed for ********; key abc"},
        ScrubCase{"OverlappingSecretsGoWhole",
                  {"abcdefgh", "efghijkl"},
                  "x abcdefghijkl y efghijkl",
                  "x ******** y ********"},
        ScrubCase{"EachOccurrenceOnItsOwn", {"abcd"}, "abcdabcd-abcd", "****************-********"},
        // As a driver may repeat a value it was given: braces doubled, or cut at a login's 128
        // characters.
        ScrubCase{"DoubledBraces",
                  {"Br}ace9x}"},
                  "password 'Br}}ace9x}}}' refused",
                  "password '********}' refused"},
        ScrubCase{"CutAtALoginsLength",
                  {std::string(130, 'z')},
                  "password '" + std::string(128, 'z') + "' refused",
                  "password '********' refused"},
        ScrubCase{"RegexCharactersAreText",
                  {".*+?[](){}|^$\\"},
                  "a .*+?[](){}|^$\\ b .*+ c",
                  "a ******** b .*+ c"},
        // A log may show one line of a multi-line value; a line shorter than four stays.
        ScrubCase{"EachLineOfAMultiLineSecret",
                  {"first-line\n  second-line\r\nab\n"},
                  "a first-line b second-line c ab | first-line | second-line",
                  "a ******** b ******** c ab | ******** | ********"},
        ScrubCase{"CharactersNotBytesCount",
                  {"Zür", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
                  "Zür äöüß",
                  "Zür ********"},
        // The same value written by a program in an ANSI code page.
        ScrubCase{"InCodePage1252", {"Zürich-2024"}, "x Z\xFCrich-2024 y", "x ******** y"},
        ScrubCase{"InCodePage1251", {"пароль-1"}, "x \xEF\xE0\xF0\xEE\xEB\xFC-1 y", "x ******** y"},
        ScrubCase{
            "InCodePage932", {"パスワード"}, "x \x83p\x83X\x83\x8F\x81[\x83h y", "x ******** y"},
        // The bytes of a file that is no text of the code page, found as they are.
        ScrubCase{"BytesOfNoText", {"p\xE4ss-w\xFF"}, "a p\xE4ss-w\xFF b", "a ******** b"},
        ScrubCase{"NothingToFind", {}, "text", "text"}),
    test::CaseName());

TEST(Bundle, ScrubsAMillionMatchesAndTheTextBetween) {
  std::string text;
  std::string scrubbed;
  for (int i = 0; i < 1000000; ++i) {
    text += i % 2 == 0 ? "Pass-1\n" : "Pass-2 x\n";
    scrubbed += i % 2 == 0 ? "********\n" : "Pass-2 x\n";
  }
  EXPECT_EQ(scrub_secrets(text, {"Pass-1"}), scrubbed);
}

}  // namespace
}  // namespace vyn::tools
