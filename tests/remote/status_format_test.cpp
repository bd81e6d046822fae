/*
 * Holds tables of examples for format_seconds, format_bytes and format_count. Each takes a Figure
 * that may hold an int64, a double or a bool. The cases cover zero, negative, fractional, NaN,
 * bool and int64-limit inputs. A last test checks that texts_for turns a five-figure record into
 * the four label texts, including the "Not Connected" and empty byte-count cases.
 */
#include "remote/status_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "remote/status_refresher.h"
#include "status_texts_print.h"
#include "support/case_name.h"

namespace vyn::remote {
namespace {

// One table row: the generated test name, the figure to format and the exact text expected.
struct FormatCase {
  const char* name;
  Figure figure;
  const char* text;
};

// The int64 maximum, used by the seconds, bytes and count tables and by texts_for.
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

class FormatsSeconds : public testing::TestWithParam<FormatCase> {};
TEST_P(FormatsSeconds, AsTheTableSays) {
  EXPECT_EQ(format_seconds(GetParam().figure), GetParam().text);
}

// Negatives and NaN give an empty text, while zero gives "0 sec". Fractions are dropped, and units
// that come out zero are skipped: 3601 gives "1 hr 1 sec". Days carry no plural and no larger unit
// follows, so a year is "365 day". Worked example: 90061 = 86400 + 3600 + 60 + 1 gives "1 day 1 hr
// 1 min 1 sec". For the int64 maximum, 106751991167300 days leave 55807 seconds, which is 15 hr 30
// min 7 sec.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatsSeconds,
    testing::Values(FormatCase{"Zero", std::int64_t{0}, "0 sec"}, FormatCase{"Half", 0.5, "0 sec"},
                    FormatCase{"ZeroFloat", 0.0, "0 sec"},
                    FormatCase{"Negative", std::int64_t{-5}, ""},
                    FormatCase{"NegativeFloat", -5.0, ""},
                    FormatCase{"JustUnderAMinute", 59.9, "59 sec"},
                    FormatCase{"MinuteAndSecond", std::int64_t{61}, "1 min 1 sec"},
                    FormatCase{"HourSkipsMinutes", std::int64_t{3601}, "1 hr 1 sec"},
                    FormatCase{"FractionDropped", 3725.7, "1 hr 2 min 5 sec"},
                    FormatCase{"AlmostADay", std::int64_t{86399}, "23 hr 59 min 59 sec"},
                    FormatCase{"EveryUnit", std::int64_t{90061}, "1 day 1 hr 1 min 1 sec"},
                    FormatCase{"NoPlural", std::int64_t{172800}, "2 day"},
                    FormatCase{"AYear", std::int64_t{31536000}, "365 day"},
                    FormatCase{"AYearAsFloat", 31536000.0, "365 day"},
                    FormatCase{"NotANumber", std::nan(""), ""}, FormatCase{"True", true, "1 sec"},
                    FormatCase{"False", false, "0 sec"},
                    FormatCase{"TenToTheSixteen", 1e16, "115740740740 day 17 hr 46 min 40 sec"},
                    FormatCase{"Int64Maximum", largest, "106751991167300 day 15 hr 30 min 7 sec"},
                    FormatCase{"Int64Minimum", std::numeric_limits<std::int64_t>::min(), ""}),
    test::CaseName());

class FormatsBytes : public testing::TestWithParam<FormatCase> {};
TEST_P(FormatsBytes, AsTheTableSays) {
  EXPECT_EQ(format_bytes(GetParam().figure), GetParam().text);
}

// Units step by 1024 up to GB, the largest, and zero, negatives and values below one give an empty
// text. Worked example: 5000000000 is 4 × 1073741824 with 705032704 left over. That remainder is
// 672 MB plus 389632, which is 380 KB plus 512 B.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatsBytes,
    testing::Values(FormatCase{"Zero", std::int64_t{0}, ""},
                    FormatCase{"One", std::int64_t{1}, "1B"},
                    FormatCase{"Negative", std::int64_t{-1}, ""}, FormatCase{"BelowOne", 0.5, ""},
                    FormatCase{"KilobyteAndHalf", std::int64_t{1536}, "1KB 512B"},
                    FormatCase{"MegabyteSkipsKilobytes", std::int64_t{1048577}, "1MB 1B"},
                    FormatCase{"Gigabyte", std::int64_t{1073741824}, "1GB"},
                    FormatCase{"AboveInt32", std::int64_t{5000000000}, "4GB 672MB 380KB 512B"},
                    FormatCase{"AboveInt32AsFloat", 5000000000.0, "4GB 672MB 380KB 512B"},
                    FormatCase{"True", true, "1B"},
                    FormatCase{"TenToTheSixteen", 1e16, "9313225GB 764MB 64KB"},
                    FormatCase{"Int64Maximum", largest, "8589934591GB 1023MB 1023KB 1023B"}),
    test::CaseName());

class FormatsCount : public testing::TestWithParam<FormatCase> {};
// Integers print plainly and bools as True or False. Doubles always keep a ".0" or an exponent,
// and they switch to exponent form from 1e16 upward and below 0.0001.
TEST_P(FormatsCount, AsPythonWritesIt) {
  EXPECT_EQ(format_count(GetParam().figure), GetParam().text);
}

// Expected texts are Python's own str() of the same values.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatsCount,
    testing::Values(FormatCase{"Zero", std::int64_t{0}, "0"},
                    FormatCase{"Twelve", std::int64_t{12}, "12"}, FormatCase{"Float", 12.0, "12.0"},
                    FormatCase{"HundredThousand", 100000.0, "100000.0"},
                    FormatCase{"TenToTheFifteen", 1e15, "1000000000000000.0"},
                    FormatCase{"TenToTheSixteen", 1e16, "1e+16"},
                    FormatCase{"TenToTheTwentyTwo", 1e22, "1e+22"},
                    FormatCase{"SeventeenDigits", 123456789012345678.0, "1.2345678901234568e+17"},
                    FormatCase{"OneAndAHalfHundredThousandth", 1.5e-05, "1.5e-05"},
                    FormatCase{"TenThousandth", 0.0001, "0.0001"},
                    FormatCase{"Quarter", 2.5e-4, "0.00025"}, FormatCase{"Tenth", 0.1, "0.1"},
                    FormatCase{"Third", 1.0 / 3, "0.3333333333333333"},
                    FormatCase{"NegativeZero", -0.0, "-0.0"},
                    FormatCase{"Largest", 1.7976931348623157e308, "1.7976931348623157e+308"},
                    FormatCase{"SmallestSubnormal", 5e-324, "5e-324"},
                    FormatCase{"NotANumber", std::nan(""), "nan"},
                    FormatCase{"MinusInfinity", -HUGE_VAL, "-inf"},
                    FormatCase{"True", true, "True"}, FormatCase{"False", false, "False"},
                    FormatCase{"Int64Maximum", largest, "9223372036854775807"},
                    FormatCase{"Int64Minimum", std::numeric_limits<std::int64_t>::min(),
                               "-9223372036854775808"}),
    test::CaseName());

// Figures are given in the order connected time, run time, reconnects, bytes sent, bytes received.
// A connected time of zero (int, float or false) shows "Not Connected" instead of "0 sec". A zero
// byte count formats to nothing, which leaves the double space before "recd".
TEST(TextsFor, ShowNotConnectedForZeroAndEmptyByteCounts) {
  const StatusTexts texts = texts_for(
      {std::int64_t{0}, std::int64_t{125}, std::int64_t{0}, std::int64_t{1536}, std::int64_t{0}});
  EXPECT_EQ(texts, (StatusTexts{"Not Connected", "2 min 5 sec", "0", "1KB 512B sent,  recd"}));
  EXPECT_EQ(texts_for({0.0, 0.4, std::int64_t{12}, std::int64_t{0}, std::int64_t{0}}),
            (StatusTexts{"Not Connected", "0 sec", "12", " sent,  recd"}));
  EXPECT_EQ(texts_for({12.5, 125.0, std::int64_t{3}, std::int64_t{0}, std::int64_t{1}}).connected,
            "12 sec");
  EXPECT_EQ(texts_for({false, true, true, largest, false}),
            (StatusTexts{"Not Connected", "1 sec", "True",
                         "8589934591GB 1023MB 1023KB 1023B sent,  recd"}));
}

}  // namespace
}  // namespace vyn::remote
