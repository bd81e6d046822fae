/*
 * Checks the coroutine Task type against a virtual loop. A started task runs until its first wait.
 * The loop then resumes tasks in the order their waits end and records each sleep it takes, which
 * the tests read back from l.sleeps. A task's failure is rethrown from run_until_done, and a task
 * that is never started first runs when the loop is asked to finish it.
 */
#include "control/task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/virtual_loop.h"

namespace vyn::control {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

Task steps(std::vector<std::string>& log, std::string name,
           std::vector<std::chrono::milliseconds> waits) {
  // Logged when the task body first runs, so the log's order shows when each task was started or
  // first resumed.
  log.push_back(name + " begins");
  for (const auto wait : waits) {
    co_await wait_for(wait);
    log.push_back(name + " after " + std::to_string(wait.count()));
  }
}

Task failing_after_wait() {
  co_await wait_for(10ms);
  throw std::runtime_error("refused");
}

TEST(TaskLoop, ResumesTasksInTheOrderTheirWaitsEndAndSleepsOnlyWhileNoneIsDue) {
  test::VirtualLoop l;
  std::vector<std::string> log;
  Task slow = steps(log, "slow", {300ms});
  Task quick = steps(log, "quick", {100ms, 100ms});
  l.loop.start(slow);
  l.loop.start(quick);
  // Only slow is awaited, yet quick finishes too, because its waits end first: quick at 100 and
  // 200, slow at 300.
  l.loop.run_until_done(slow);
  EXPECT_TRUE(quick.done());
  EXPECT_THAT(log, ElementsAre("slow begins", "quick begins", "quick after 100", "quick after 100",
                               "slow after 300"));
  // Each sleep runs up to the next due wait only: from 0 to 100, then 100 to 200, then 200 to 300.
  EXPECT_THAT(l.sleeps, ElementsAre(100ms, 100ms, 100ms));
}

TEST(TaskLoop, RethrowsTheFailureOfTheTaskItRuns) {
  test::VirtualLoop l;
  Task task = failing_after_wait();
  EXPECT_THROW(l.loop.run_until_done(task), std::runtime_error);
  EXPECT_TRUE(task.done());
}

TEST(TaskLoop, ATaskDestroyedWhileWaitingIsForgotten) {
  test::VirtualLoop l;
  std::vector<std::string> log;
  Task kept = steps(log, "kept", {200ms});
  {
    Task dropped = steps(log, "dropped", {100ms});
    l.loop.start(dropped);
  }
  l.loop.run_until_done(kept);
  EXPECT_THAT(log, ElementsAre("dropped begins", "kept begins", "kept after 200"));
}

TEST(Task, RunToEndRefusesATaskThatWaitsForALoop) {
  std::vector<std::string> log;
  Task task = steps(log, "t", {1ms});
  // With no loop to end its wait, run_to_end throws logic_error.
  EXPECT_THROW(task.run_to_end(), std::logic_error);
}

}  // namespace
}  // namespace vyn::control
