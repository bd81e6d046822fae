#include "control/restart_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "control/restart_runner.h"
#include "control/service.h"
#include "support/fake_service_manager_api.h"
#include "platform/service_manager_api.h"

namespace vyn::control {
namespace {

namespace scm = platform::scm;
using test::FakeServiceManagerApi;
using testing::ElementsAre;

std::shared_ptr<FakeServiceManagerApi> fake_agent(std::vector<std::uint32_t> states) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  fake->states = std::move(states);
  return fake;
}

// Records each label refresh with the state the service shows and counts the quarter-second
// waits on a fake clock.
struct Recorder {
  explicit Recorder(Service* watched) : service(watched) {}

  Service* service;
  std::vector<std::string> labels;
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;

  RestartSequence sequence() {
    RestartSequence s;
    s.update_status = [this] { labels.push_back(service->get_status().value_or("(none)")); };
    s.sleep = [this](std::chrono::milliseconds d) {
      now += d;
      ++sleeps;
      return true;
    };
    s.clock = [this] { return now; };
    return s;
  }
};

TEST(RestartSequence, RunningServiceIsStoppedThenStarted) {
  auto fake = fake_agent({scm::running});
  fake->on_request("ControlService 1", {scm::stop_pending, scm::stop_pending, scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  Service service("agent", fake);
  Recorder recorder(&service);
  recorder.sequence().run(service);
  EXPECT_EQ(fake->count("ControlService 1"), 1);
  EXPECT_EQ(fake->count("StartService"), 1);
  // Each pass shows a state and then asks again for the loop's test, so the label can lag.
  EXPECT_THAT(recorder.labels, ElementsAre("STOPPING", "STOPPED", "STARTING", "RUNNING"));
  EXPECT_EQ(recorder.sleeps, 2);
}

TEST(RestartSequence, StoppedServiceIsStartedWithoutAStop) {
  auto fake = fake_agent({scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::running});
  Service service("agent", fake);
  Recorder recorder(&service);
  recorder.sequence().run(service);
  EXPECT_EQ(fake->count("ControlService 1"), 0);
  EXPECT_THAT(recorder.labels, ElementsAre("STARTING"));
}

TEST(RestartSequence, ServiceNotInstalledIsLeftAlone) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  Service service("agent", fake);
  fake->calls.clear();
  Recorder recorder(&service);
  recorder.sequence().run(service);
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_TRUE(recorder.labels.empty());
}

TEST(RestartSequence, GivesUpAfterTheLimitNamingTheStuckState) {
  auto fake = fake_agent({scm::stopped});
  fake->on_request("StartService", {scm::start_pending});
  Service service("agent", fake);
  Recorder recorder(&service);
  try {
    recorder.sequence().run(service);
    FAIL();
  } catch (const RestartTimeoutError& error) {
    EXPECT_STREQ(error.what(),
                 "VYNAgent did not reach RUNNING within 60 seconds; it was still STARTING.");
  }
  EXPECT_EQ(recorder.sleeps, 240);  // a quarter second at a time
}

TEST(RestartSequence, RefusedStartPassesTheReasonOn) {
  auto fake = fake_agent({scm::paused});  // no word: started at once, and refused
  fake->failures["StartService"] = 1056;
  Service service("agent", fake);
  Recorder recorder(&service);
  try {
    recorder.sequence().run(service);
    FAIL();
  } catch (const platform::ServiceManagerError& error) {
    EXPECT_EQ(error.code(), 1056U);
  }
  EXPECT_EQ(fake->count("ControlService 1"), 0);
}

TEST(RestartSequence, AbandonedWaitEndsTheRestart) {
  auto fake = fake_agent({scm::stopped});
  fake->on_request("StartService", {scm::start_pending});
  Service service("agent", fake);
  RestartSequence sequence;
  sequence.sleep = [](std::chrono::milliseconds) { return false; };
  EXPECT_THROW(sequence.run(service), RestartCancelled);
}

// The runner: restarts in turn on its own thread, stopping at the first failure.
TEST(RestartRunner, RunsTheListInOrderAndStopsAtAFailure) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}, {"VYNMonitor", "VYN Monitor", {}}};
  fake->states = {scm::paused};
  fake->failures["StartService"] = 1058;
  Service agent("agent", fake);
  Service monitor("monitor", fake);
  std::vector<std::string> events;
  std::promise<void> done;
  RestartRunner runner({.update_status = {},
                        .begins = [&](const std::string& name) { events.push_back("begins " + name); },
                        .failed =
                            [&](const std::string& name, const std::string&) {
                              events.push_back("failed " + name);
                            },
                        .finished = [&] { done.set_value(); }});
  ASSERT_TRUE(runner.start({&agent, &monitor}));
  done.get_future().wait();
  EXPECT_THAT(events, ElementsAre("begins VYNAgent", "failed VYNAgent"));
}

TEST(RestartRunner, RefusesASecondListAndAbandonsOnDestruction) {
  auto fake = fake_agent({scm::stopped});
  fake->on_request("StartService", {scm::start_pending});  // never runs
  Service service("agent", fake);
  std::promise<void> started;
  bool finished = false;
  {
    RestartRunner runner({.update_status = {},
                          .begins = [&](const std::string&) { started.set_value(); },
                          .failed = {},
                          .finished = [&] { finished = true; }});
    ASSERT_TRUE(runner.start({&service}));
    started.get_future().wait();
    EXPECT_TRUE(runner.busy());
    EXPECT_FALSE(runner.start({&service}));
  }  // the destructor cuts the quarter-second wait short and joins
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vyn::control
