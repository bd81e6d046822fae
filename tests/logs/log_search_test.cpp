#include "logs/log_search.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::logs {
namespace {

struct FindCase {
  const char* name;
  std::string needle;
  bool match_case;
  std::uint64_t start;
  bool backward;
  std::optional<std::uint64_t> offset;
  bool wrapped;
};

// Offsets:        0         1         2         3
//                 0123456789012345678901234567890123456789
const std::string text = "Error one\nwarning\nerror two\nlast ERROR";

class FindsAround : public testing::TestWithParam<FindCase> {};

TEST_P(FindsAround, TheExpectedMatch) {
  const FindCase& c = GetParam();
  const auto found = find_around(text, Needle{c.needle, c.match_case}, c.start, c.backward);
  ASSERT_EQ(found.has_value(), c.offset.has_value());
  if (!found) return;
  EXPECT_EQ(found->offset, *c.offset);
  EXPECT_EQ(found->wrapped, c.wrapped);
}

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
                    FindCase{"LongerThanText", std::string(100, 'e'), false, 0, false,
                             std::nullopt, false}),
    test::CaseName());

TEST(LogSearchTest, FindsAcrossSlicesAndBlocksAndStopsWhenCancelled) {
  // Matches near 16-byte block edges and past the 8 MB slice boundary.
  std::string big(9u << 20, '.');
  const std::uint64_t at = (8u << 20) - 3;  // straddles the first slice's end
  big.replace(at, 6, "needle");
  big.replace(15, 6, "NEEDLE");
  const Needle needle{"needle", false};
  EXPECT_EQ(find_first(big, needle, 16, big.size()), at);
  EXPECT_EQ(find_last(big, needle, 0, big.size()), at);
  EXPECT_EQ(find_last(big, needle, 0, at), 15U);
  const std::atomic<bool> cancel{true};
  EXPECT_FALSE(find_first(big, needle, 16, big.size(), &cancel));
}

}  // namespace
}  // namespace vyn::logs
