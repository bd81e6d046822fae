// Paging through EnumServicesStatus against scripted service managers.
#include "platform/service_enumeration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_name.h"

namespace vyn::platform::detail {
namespace {

// A list of `count` services of `entry_bytes` each, answered as a service manager does: from
// the resume handle on, as many whole entries as the buffer holds, the resume handle moved on to
// the next one and the bytes the rest needs. One that does not page answers from the start each
// time and leaves the resume handle at 0, as Wine does.
struct ScriptedList {
  ScriptedList(int entries, std::uint32_t bytes_each, bool paging, bool never_ends = false)
      : count(entries), entry_bytes(bytes_each), pages(paging), endless(never_ends) {}

  int count;
  std::uint32_t entry_bytes;
  bool pages;
  bool endless;  // the list never ends: every answer says there is more
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // (buffer bytes, resume)

  EnumPage operator()(std::uint32_t buffer_bytes, std::uint32_t resume) {
    calls.emplace_back(buffer_bytes, resume);
    EnumPage page;
    const int first = pages ? static_cast<int>(resume) : 0;
    int next = first;
    std::uint32_t used = 0;
    while (next < count && used + entry_bytes <= buffer_bytes) {
      page.entries.push_back({"svc" + std::to_string(next), "Service " + std::to_string(next), {}});
      used += entry_bytes;
      ++next;
    }
    page.more_data = endless || next < count;
    if (page.more_data) {
      page.bytes_needed = (pages ? count - next : count) * entry_bytes;
      page.resume = pages ? static_cast<std::uint32_t>(next) : 0;
    }
    return page;
  }
};

struct PagingCase {
  const char* name;
  ScriptedList list;
  EnumLimits limits;
  std::size_t calls;
};

class Paging : public testing::TestWithParam<PagingCase> {};

TEST_P(Paging, ReadsEveryEntryOnceInOrder) {
  const PagingCase& c = GetParam();
  ScriptedList list = c.list;
  const auto entries = enumerate_all_services(
      [&](std::uint32_t bytes, std::uint32_t resume) { return list(bytes, resume); }, c.limits);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i)
    EXPECT_EQ(entries[i].service_name, "svc" + std::to_string(i));
  EXPECT_EQ(list.calls.size(), c.calls);
  if (list.pages) {
    // A service manager that pages is never handed more than a page.
    for (const auto& [bytes, resume] : list.calls) EXPECT_LE(bytes, c.limits.page_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Paging,
    testing::Values(
        PagingCase{"OneCallWhenEverythingFits", ScriptedList(10, 100, true), {2000, 4000, 100}, 1},
        PagingCase{"PagesWithTheResumeHandle", ScriptedList(10, 100, true), {350, 350, 100}, 4},
        PagingCase{"PagesGrowToThePageLimit", ScriptedList(20, 100, true), {100, 1000, 100}, 3},
        PagingCase{"NothingFitsSoTheBufferGrows", ScriptedList(3, 500, true), {100, 4000, 100}, 2},
        PagingCase{"AManagerThatDoesNotPageGetsOneLargeBuffer",
                   ScriptedList(10, 100, false),
                   {350, 350, 100},
                   2},
        PagingCase{"AnEmptyList", ScriptedList(0, 100, true), {350, 350, 100}, 1}),
    test::CaseName());

TEST(Paging, AListThatNeverEndsFailsAfterTheLimit) {
  ScriptedList list(4, 100, true, true);
  try {
    enumerate_all_services(
        [&](std::uint32_t bytes, std::uint32_t resume) { return list(bytes, resume); },
        {1000, 1000, 10});
    FAIL();
  } catch (const ServiceManagerError& error) {
    EXPECT_EQ(error.code(), 234u);
    EXPECT_THAT(error.what(), testing::HasSubstr("did not come to an end after 10 calls"));
  }
  EXPECT_EQ(list.calls.size(), 10u);
}

}  // namespace
}  // namespace vyn::platform::detail
