#include "control/restart_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "control/errors.h"
#include "control/restart_runner.h"
#include "control/service.h"
#include "platform/service_manager_api.h"
#include "support/case_name.h"
#include "support/fake_service_manager_api.h"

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

// A started service that falls back to STOPPED (its program ended) is reported at the first
// poll that sees it, with the exit code the system gives.
struct StoppedCase {
  const char* name;
  std::uint32_t win32_exit_code;
  std::uint32_t service_exit_code;
  const char* exit_code;  // as the message gives it
};

class RestartSequenceStopped : public testing::TestWithParam<StoppedCase> {};

TEST_P(RestartSequenceStopped, IsReportedAtOnceWithTheExitCode) {
  const StoppedCase& stopped = GetParam();
  auto fake = fake_agent({scm::running});
  fake->on_request("ControlService 1", {scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::start_pending, scm::stopped});
  fake->win32_exit_code = stopped.win32_exit_code;
  fake->service_exit_code = stopped.service_exit_code;
  Service service("agent", fake);
  Recorder recorder(&service);
  try {
    recorder.sequence().run(service);
    FAIL();
  } catch (const LeftStoppedError& error) {
    // The service was running: the message says it is left stopped, and why.
    EXPECT_EQ(error.what(),
              "the service VYNAgent was stopped for the restart and could not be started again: "
              "the service VYNAgent has stopped again after it was started; its exit code is " +
                  std::string(stopped.exit_code));
  }
  EXPECT_EQ(recorder.sleeps, 1);  // STARTING once, then STOPPED
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, RestartSequenceStopped,
                         testing::Values(StoppedCase{"ServiceSpecific",
                                                     scm::error_service_specific_error, 3, "3"},
                                         StoppedCase{"System", scm::error_process_aborted, 0,
                                                     "1067: The process terminated unexpectedly."},
                                         StoppedCase{"None", 0, 0, "0"}),
                         test::CaseName());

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
  RestartRunner runner(
      {.update_status = {},
       .begins = [&](const std::string& name) { events.push_back("begins " + name); },
       .failed = [&](const std::string& name,
                     const std::string&) { events.push_back("failed " + name); },
       .finished = [&] { done.set_value(); }});
  ASSERT_TRUE(runner.start({&agent, &monitor}));
  done.get_future().wait();
  EXPECT_THAT(events, ElementsAre("begins VYNAgent", "failed VYNAgent"));
}

TEST(RestartRunner, RefusesASecondListAndFinishesTheRestartBeforeItGoes) {
  auto fake = fake_agent({scm::running});
  fake->on_request("ControlService 1", {scm::stopped});
  fake->on_request("StartService",
                   {scm::start_pending, scm::start_pending, scm::start_pending, scm::running});
  std::promise<void> stopping;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  fake->on_call = [&, previous = fake->on_call](const std::string& call) {
    previous(call);
    if (call == "ControlService 1") {
      stopping.set_value();
      released.wait();
    }
  };
  Service service("agent", fake);
  std::vector<std::string> failures;
  std::vector<std::string> labels;
  bool finished = false;
  auto runner = std::make_unique<RestartRunner>(RestartRunner::Callbacks{
      .update_status = [&] { labels.push_back(service.get_status().value_or("")); },
      .begins = {},
      .failed = [&](const std::string&, const std::string& why) { failures.push_back(why); },
      .finished = [&] { finished = true; }});
  ASSERT_TRUE(runner->start({&service}));
  stopping.get_future().wait();
  EXPECT_TRUE(runner->busy());
  EXPECT_FALSE(runner->start({&service}));
  // The runner goes while the service stops: it still starts the service and sees it run.
  auto going = std::async(std::launch::async, [&] { runner.reset(); });
  release.set_value();
  going.get();
  EXPECT_TRUE(finished);
  EXPECT_THAT(failures, testing::IsEmpty());
  EXPECT_EQ(fake->count("StartService"), 1);
  EXPECT_THAT(labels, ElementsAre("STOPPED", "STARTING", "STARTING"));
  EXPECT_EQ(service.get_status(), "RUNNING");
}

}  // namespace
}  // namespace vyn::control

namespace vyn::control {
namespace {

// A service that could not be started again is never stopped: both restarts (the window's and
// the module's sequence, the command line's Service::do_restart) read the start type first.
TEST(RestartOfADisabledService, LeavesItRunningAndSaysWhy) {
  const std::vector<std::pair<const char*, std::function<void(Service&)>>> restarts{
      {"sequence",
       [](Service& service) {
         Recorder recorder(&service);
         recorder.sequence().run(service);
       }},
      {"do_restart", [](Service& service) { service.do_restart(); }},
  };
  for (const auto& [name, restart] : restarts) {
    auto fake = fake_agent({scm::running});
    fake->start_value = scm::disabled;
    Service service("agent", fake);
    try {
      restart(service);
      ADD_FAILURE() << name;
    } catch (const RestartRefusedError& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("the service VYNAgent is disabled")) << name;
    }
    EXPECT_EQ(fake->count("ControlService 1"), 0) << name;
    EXPECT_EQ(fake->count("StartService"), 0) << name;
    EXPECT_EQ(service.get_status(), "RUNNING") << name;
  }
}

// A start refused after the stop (not for being disabled) names the service, says it is left
// stopped and passes the system's reason on.
TEST(RestartOfAService, ThatCannotStartAgainAfterTheStopSaysItIsLeftStopped) {
  auto fake = fake_agent({scm::running});
  fake->on_request("ControlService 1", {scm::stopped});
  fake->failures["StartService"] = scm::error_access_denied;
  Service service("agent", fake);
  Recorder recorder(&service);
  try {
    recorder.sequence().run(service);
    FAIL();
  } catch (const LeftStoppedError& error) {
    EXPECT_THAT(error.what(),
                testing::StartsWith("the service VYNAgent was stopped for the restart and could "
                                    "not be started again: StartService"));
  }
}

}  // namespace
}  // namespace vyn::control
