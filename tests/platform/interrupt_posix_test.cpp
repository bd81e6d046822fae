/*
 * Checks that InterruptHandler turns SIGINT and SIGTERM into calls of its callback instead of
 * passing them to the handler installed before it, puts that earlier handler back when it goes,
 * and refuses a second instance while one exists. The test installs its own earlier handler first
 * and restores the process's original ones at the end.
 */
#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <future>

namespace vyn::platform {
namespace {

std::atomic<int> earlier_handler_calls{0};
extern "C" void earlier_handler(int) { ++earlier_handler_calls; }

TEST(InterruptHandler, TurnsSigintAndSigtermIntoACallAndGivesThemBackAfterwards) {
  struct sigaction earlier {};
  earlier.sa_handler = earlier_handler;
  sigemptyset(&earlier.sa_mask);
  struct sigaction saved_int {};
  struct sigaction saved_term {};
  ::sigaction(SIGINT, &earlier, &saved_int);
  ::sigaction(SIGTERM, &earlier, &saved_term);
  {
    std::atomic<int> calls{0};
    std::promise<void> second;
    // The call may come after raise returns, so the test waits up to ten seconds for the second
    // one.
    InterruptHandler handler([&] {
      if (++calls == 2) second.set_value();
    });
    ::raise(SIGINT);
    ::raise(SIGTERM);
    ASSERT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(earlier_handler_calls, 0);
  }
  ::raise(SIGINT);
  // Once the handler is destroyed, SIGINT reaches the earlier handler again.
  EXPECT_EQ(earlier_handler_calls, 1);
  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGTERM, &saved_term, nullptr);
}

TEST(InterruptHandler, AllowsOneAtATime) {
  const InterruptHandler first([] {});
  // A second handler while the first lives throws.
  EXPECT_THROW(InterruptHandler([] {}), std::logic_error);
}

}  // namespace
}  // namespace vyn::platform
