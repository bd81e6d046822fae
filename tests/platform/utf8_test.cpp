#include "platform/utf8.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::platform::utf8 {
namespace {

struct InvalidCase {
  const char* name;
  std::string_view text;
  std::optional<std::size_t> first_bad;
};

class FindInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(FindInvalid, ReportsTheFirstBadByte) {
  EXPECT_EQ(find_invalid(GetParam().text), GetParam().first_bad);
}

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

TEST(Repair, ReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(repair("a\xFF"
                   "b\xC3\xA9"),
            "a\xEF\xBF\xBD"
            "b\xC3\xA9");
}

}  // namespace
}  // namespace vyn::platform::utf8
