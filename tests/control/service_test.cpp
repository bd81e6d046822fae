/*
 * Tests Service, which names a Windows service "VYN" plus its role in title case, looks it up once
 * at construction through a fake service-manager API, and answers status questions and runs
 * restarts. A missing service reports "Not installed" and makes no further calls; a failure of the
 * manager is kept as text instead of being thrown. A restart first reads the start type from the
 * registry, then stops a running service, polls once a second until it stops, starts it and polls
 * until it runs, reporting each status to an optional callback. The synchronous path sleeps
 * through an injected function recorded by the fake; do_restart_async waits on a task loop whose
 * virtual clock collects the sleeps.
 */
#include "control/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/errors.h"
#include "support/fake_service_manager_api.h"
#include "support/virtual_loop.h"

namespace vyn::control {
namespace {

namespace scm = platform::scm;
using test::FakeServiceManagerApi;
using testing::ElementsAre;
using testing::IsEmpty;

// The calls of a restart after the start type is read, which comes first (the registry's Start
// value); empty when the calls do not begin with that read.
std::vector<std::string> after_start_type_read(const std::vector<std::string>& calls,
                                               const std::string& name = "VYNAgent") {
  // The three registry calls that read the Start value, in the order they are recorded.
  const std::vector<std::string> read{"RegOpenKeyEx SYSTEM\\CurrentControlSet\\Services\\" + name,
                                      "RegQueryValueEx Start", "RegCloseKey"};
  // Returning an empty list makes the ElementsAre checks fail visibly whenever the read is missing
  // or out of place.
  if (calls.size() < read.size() || !std::equal(read.begin(), read.end(), calls.begin())) {
    return {};
  }
  return {calls.begin() + static_cast<std::ptrdiff_t>(read.size()), calls.end()};
}

std::shared_ptr<FakeServiceManagerApi> fake_with_agent() {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  // VYNAgent and VYNMonitor are the names the roles "agent" and "monitor" map to.
  fake->services = {{"VYNAgent", "VYN Agent", {}}, {"VYNMonitor", "VYN Monitor", {}}};
  return fake;
}

// The service's one-second sleeps go into the fake's record, in order with its calls.
Service service_on(const std::shared_ptr<FakeServiceManagerApi>& fake, const char* role = "agent") {
  // The lambda holds its own copy of the shared pointer, so the fake outlives the service's use of
  // it.
  Service service(role, fake, [fake](std::chrono::milliseconds d) {
    fake->record("sleep " + std::to_string(d.count()) + "ms");
  });
  // Drops the lookup calls so tests see only what they drive.
  fake->calls.clear();
  return service;
}

TEST(ServiceName, IsVynAndTheRoleWordInTitleCase) {
  const std::vector<std::pair<std::string, std::string>> cases{{"agent", "VYNAgent"},
                                                               {"monitor", "VYNMonitor"},
                                                               {"AGENT", "VYNAgent"},
                                                               {"mOnItOr", "VYNMonitor"},
                                                               {"my agent", "VYNMy Agent"},
                                                               {"x2y", "VYNX2Y"},
                                                               {"", "VYN"}};
  // The role is lower-cased, then each word gets a capital first letter: "mOnItOr" gives
  // "VYNMonitor", "x2y" gives "VYNX2Y", an empty role gives just "VYN".
  for (const auto& [role, name] : cases) EXPECT_EQ(Service::windows_name(role), name) << role;
}

TEST(ServiceFound, LooksTheServiceUpByItsName) {
  const auto fake = fake_with_agent();
  Service monitor("monitor", fake);
  EXPECT_TRUE(monitor.exists());
  EXPECT_EQ(monitor.name(), "VYNMonitor");
  EXPECT_THAT(fake->calls,
              ElementsAre("OpenSCManager", "EnumServicesStatus", "OpenService VYNMonitor"));
}

TEST(ServiceMissing, ReportsNotInstalledAndNeverTouchesTheSystem) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = {{"Spooler", "Print Spooler", {}}};
  // The lookup misses, so the not-found line is written once, at construction.
  Service agent = service_on(fake);
  EXPECT_THAT(fake->lines, ElementsAre("Error: The VYNAgent service doesn't seem to exist."));

  EXPECT_FALSE(agent.exists());
  EXPECT_EQ(agent.get_status(), "Not installed");
  EXPECT_FALSE(agent.is_running());
  EXPECT_TRUE(agent.is_stopped());
  agent.do_start();
  agent.do_stop();
  agent.do_restart();
  // Declared before the task so it is destroyed after it.
  TaskLoop loop;  // outlives the task, which leaves it when destroyed
  Task task = agent.do_restart_async();
  loop.run_until_done(task);
  // A missing service returns from the wait without any query.
  agent.wait_for_status("RUNNING");
  EXPECT_THAT(fake->calls, IsEmpty());
}

TEST(ServiceMissing, WhenTheManagerRefusesFullAccessBothServicesAreMissing) {
  auto fake = fake_with_agent();
  // With the manager refused, neither lookup can run, so both services count as not installed.
  fake->failures["OpenSCManager"] = scm::error_access_denied;
  Service agent("agent", fake);
  Service monitor("monitor", fake);
  EXPECT_EQ(agent.get_status(), "Not installed");
  EXPECT_EQ(monitor.get_status(), "Not installed");
  EXPECT_THAT(fake->lines, IsEmpty());
  // The reason is kept for whoever can show it; a name that no service bears has its line.
  EXPECT_EQ(agent.failure(), "OpenSCManager: Access is denied. (error 5)");
  // A plain miss is not a failure, so failure stays empty.
  EXPECT_EQ(Service("printer", fake_with_agent()).failure(), std::nullopt);
}

TEST(ServiceMissing, AServiceInstalledLaterStaysMissingForTheObject) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  Service agent = service_on(fake);
  // The lookup happens only at construction; installing the service afterwards changes nothing for
  // this object.
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  EXPECT_EQ(agent.get_status(), "Not installed");
  EXPECT_THAT(fake->calls, IsEmpty());
}

TEST(ServiceFound, EachTestMakesOneFreshQuery) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->answer({scm::paused});
  // A paused state has no word and counts as neither running nor stopped; each of the four checks
  // makes its own query.
  EXPECT_EQ(agent.get_status(), std::nullopt);
  EXPECT_FALSE(agent.is_running());
  EXPECT_FALSE(agent.is_stopped());
  fake->answer({scm::running});
  EXPECT_TRUE(agent.is_running());
  EXPECT_EQ(fake->count("QueryServiceStatus"), 4);
}

TEST(ServiceFound, FailuresReachTheCaller) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->failures["StartService"] = scm::error_service_disabled;
  fake->failures["QueryServiceStatus"] = scm::error_access_denied;
  // The start failure and the query failure both reach the caller as ServiceManagerError; neither
  // is kept as text.
  EXPECT_THROW(agent.do_start(), platform::ServiceManagerError);
  EXPECT_THROW(agent.get_status(), platform::ServiceManagerError);
}

TEST(ServiceRestart, ARunningServiceIsStoppedWaitedForStartedAndWaitedFor) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->answer({scm::running});
  // on_request scripts the states that the queries after the named request report.
  fake->on_request("ControlService 1", {scm::stop_pending, scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  std::vector<std::optional<std::string>> seen;
  // The callback sees every status read, from the first test through each poll.
  agent.do_restart({default_wait_limit, [&](const auto& status) { seen.push_back(status); }});
  EXPECT_THAT(
      after_start_type_read(fake->calls),
      ElementsAre("QueryServiceStatus", "ControlService 1", "QueryServiceStatus", "sleep 1000ms",
                  "QueryServiceStatus", "StartService", "QueryServiceStatus", "sleep 1000ms",
                  "QueryServiceStatus", "sleep 1000ms", "QueryServiceStatus"));
  // Six words for six queries: the check, two after the stop and three after the start.
  EXPECT_THAT(seen,
              ElementsAre("RUNNING", "STOPPING", "STOPPED", "STARTING", "STARTING", "RUNNING"));
}

// Only RUNNING leads to a stop; stopped, pending and paused services get StartService directly.
TEST(ServiceRestart, AServiceInAnyOtherStateIsOnlyStarted) {
  for (const std::uint32_t state :
       {scm::stopped, scm::start_pending, scm::stop_pending, scm::paused}) {
    const auto fake = fake_with_agent();
    Service agent = service_on(fake);
    fake->answer({state});
    fake->on_request("StartService", {scm::running});
    agent.do_restart();
    EXPECT_THAT(after_start_type_read(fake->calls),
                ElementsAre("QueryServiceStatus", "StartService", "QueryServiceStatus"))
        << state;
  }
}

TEST(ServiceRestart, GivesUpAfterItsLimitWithATimeoutError) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->answer({scm::running});
  fake->on_request("ControlService 1", {scm::stop_pending});
  try {
    // With a limit of 3 seconds, 3 one-second sleeps are made between 4 polls, then the wait gives
    // up.
    agent.do_restart({std::chrono::seconds(3), {}});
    FAIL();
  } catch (const ServiceTimeoutError& error) {
    EXPECT_STREQ(error.what(), "the service VYNAgent did not reach STOPPED within 3 seconds");
  }
  EXPECT_EQ(fake->count("sleep 1000ms"), 3);
  EXPECT_EQ(fake->count("QueryServiceStatus"), 5);  // the first test, then 4 polls
  EXPECT_EQ(fake->count("StartService"), 0);
}

// A service stuck in start pending runs out the 60-second default, one sleep per second.
TEST(ServiceRestart, TheDefaultLimitIsSixtySeconds) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->answer({scm::stopped});
  fake->on_request("StartService", {scm::start_pending});
  EXPECT_THROW(agent.do_restart(), ServiceTimeoutError);
  EXPECT_EQ(fake->count("sleep 1000ms"), 60);
}

// After its start request a service that reads STOPPED has ended: the wait fails at once.
TEST(ServiceRestart, AStartedServiceThatStopsFailsTheWaitAtOnce) {
  const std::vector<std::pair<const char*, std::function<void(Service&)>>> entries{
      {"do_restart", [](Service& agent) { agent.do_restart(); }},
      {"start_and_wait", [](Service& agent) { agent.start_and_wait(); }},
      {"do_restart_async", [](Service& agent) {
         test::VirtualLoop time;
         Task task = agent.do_restart_async();
         time.loop.run_until_done(task);
       }}};
  for (const auto& [entry, run] : entries) {
    const auto fake = fake_with_agent();
    Service agent = service_on(fake);
    fake->answer({scm::stopped});
    // The fake reports a service-specific exit code, so the message carries the service's own
    // code, 42.
    fake->on_request("StartService", {scm::start_pending, scm::stopped});
    fake->win32_exit_code = scm::error_service_specific_error;
    fake->service_exit_code = 42;
    try {
      run(agent);
      ADD_FAILURE() << entry;
    } catch (const ServiceStoppedError& error) {
      EXPECT_STREQ(error.what(),
                   "the service VYNAgent has stopped again after it was started; its exit code "
                   "is 42")
          << entry;
    }
    EXPECT_EQ(fake->count("StartService"), 1) << entry;
    // Start pending costs at most one sleep before STOPPED ends the wait.
    EXPECT_LE(fake->count("sleep 1000ms"), 1) << entry;
  }
}

TEST(ServiceRestartAsync, WaitsOnTheLoopNotInTheService) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->answer({scm::running});
  fake->on_request("ControlService 1", {scm::stop_pending, scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::running});
  test::VirtualLoop time;
  Task task = agent.do_restart_async();
  // Creating the task makes no call; the work starts only when the loop runs it.
  EXPECT_TRUE(fake->calls.empty());  // nothing happens before the loop runs it
  time.loop.run_until_done(task);
  EXPECT_THAT(after_start_type_read(fake->calls),
              ElementsAre("QueryServiceStatus", "ControlService 1", "QueryServiceStatus",
                          "QueryServiceStatus", "StartService", "QueryServiceStatus",
                          "QueryServiceStatus"));
  // The waits go to the virtual clock, not through the injected sleep, so the call record holds no
  // sleep lines.
  EXPECT_THAT(time.sleeps, ElementsAre(std::chrono::seconds(1), std::chrono::seconds(1)));
}

TEST(ServiceRestartAsync, TwoRestartsShareOneLoop) {
  // Declared first so it is still alive when the services are destroyed and their handle closing
  // is recorded through on_call.
  std::vector<std::string> order;  // outlives the services, which record their handles' closing
  auto agent_api = fake_with_agent();
  auto monitor_api = fake_with_agent();
  Service agent = service_on(agent_api, "agent");
  Service monitor = service_on(monitor_api, "monitor");
  for (auto* api : {agent_api.get(), monitor_api.get()}) {
    api->answer({scm::stopped});
    api->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  }
  // Each wrapper calls the fake's previous hook first, so the fake's own record still fills while
  // the shared order is built.
  agent_api->on_call = [&, previous = agent_api->on_call](const std::string& text) {
    previous(text);
    order.push_back("agent " + text);
  };
  monitor_api->on_call = [&, previous = monitor_api->on_call](const std::string& text) {
    previous(text);
    order.push_back("monitor " + text);
  };
  test::VirtualLoop time;
  Task first = agent.do_restart_async();
  Task second = monitor.do_restart_async();
  // Both tasks are started before either is run to completion, so their steps interleave on the
  // one loop.
  time.loop.start(first);
  time.loop.start(second);
  time.loop.run_until_done(second);
  time.loop.run_until_done(first);
  // The agent's start type, state, start and first poll; then it waits ...
  EXPECT_EQ(order.at(5), "agent QueryServiceStatus");
  // ... while the monitor goes on.
  EXPECT_EQ(order.at(6), "monitor RegOpenKeyEx SYSTEM\\CurrentControlSet\\Services\\VYNMonitor");
  EXPECT_EQ(time.sleeps.size(), 2u);  // both tasks' waits overlap
  // Each service makes one state check and three polls, the last of which reads running.
  EXPECT_EQ(agent_api->count("QueryServiceStatus"), 4);
  EXPECT_EQ(monitor_api->count("QueryServiceStatus"), 4);
}

TEST(ServiceRestartAsync, AFailureReachesWhoeverRunsTheTask) {
  const auto fake = fake_with_agent();
  Service agent = service_on(fake);
  fake->failures["StartService"] = scm::error_service_disabled;
  test::VirtualLoop time;
  Task task = agent.do_restart_async();
  // The exception raised inside the task comes out of run_until_done.
  EXPECT_THROW(time.loop.run_until_done(task), platform::ServiceManagerError);
}

}  // namespace
}  // namespace vyn::control
