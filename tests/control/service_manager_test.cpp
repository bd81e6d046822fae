/*
 * Tests WService against a fake service-manager API that records each platform call as a text
 * line, answers queries from scripted states and fails named calls on request. Most tests build a
 * Controlled, whose constructor clears the calls made while the service was looked up, so each
 * test checks only the calls of the method it drives. The tests cover lookup by short or display
 * name, handle closing, the status words, the tick budget of fetchstatus, the type and control
 * lines, the registry start type, and the control requests. Parameterized suites give their cases
 * names through PrintTo and test::CaseName.
 */
#include "control/service_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/errors.h"
#include "support/case_name.h"
#include "support/fake_service_manager_api.h"

namespace vyn::control {
namespace {

namespace scm = platform::scm;
using test::FakeServiceManagerApi;
using testing::ElementsAre;
using testing::IsEmpty;

// The value passed to change-config for every setting that setstartup leaves as it is.
constexpr std::uint32_t no_change = scm::no_change;

// The fake's service list is what the lookup enumerates, in this order, so an entry's position
// decides ties.
std::shared_ptr<FakeServiceManagerApi> fake_with(std::vector<platform::ServiceEntry> services) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = std::move(services);
  return fake;
}

// The agent comes second, so a lookup has to walk past an unrelated service to find it.
std::shared_ptr<FakeServiceManagerApi> fake_agent() {
  return fake_with({{"Spooler", "Print Spooler", {}}, {"VYNAgent", "VYN Agent Service", {}}});
}

// A controller of the agent whose construction calls are already out of the record.
struct Controlled {
  std::shared_ptr<FakeServiceManagerApi> fake = fake_agent();
  WService service{fake, "VYNAgent"};
  // Clearing the record drops the OpenSCManager, EnumServicesStatus and OpenService calls of the
  // lookup.
  Controlled() { fake->calls.clear(); }
};

struct LookupCase {
  const char* name;
  std::vector<platform::ServiceEntry> services;
  std::string wanted;
  // lserv is only checked when sserv is not empty.
  std::string sserv;  // empty: not found
  std::string lserv;
};

// Lets gtest print a failing case by its name instead of dumping the structure's bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class Lookup : public testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, FindsTheFirstEntryWithEitherNameInAnyCaseOrWritesTheDiagnostic) {
  const auto& c = GetParam();
  const auto fake = fake_with(c.services);
  // A miss writes one diagnostic line with the caller's own spelling, then closes the manager
  // handle it opened; no OpenService is attempted.
  if (c.sserv.empty()) {
    EXPECT_THROW(WService(fake, c.wanted), ServiceNotFoundError);
    EXPECT_THAT(fake->lines,
                ElementsAre("Error: The " + c.wanted + " service doesn't seem to exist."));
    EXPECT_THAT(fake->calls,
                ElementsAre("OpenSCManager", "EnumServicesStatus", "CloseServiceHandle manager"));
    return;
  }
  // On a match the wanted text is kept as given as userv, while sserv and lserv come from the
  // matched entry.
  const WService service(fake, c.wanted);
  EXPECT_EQ(service.userv(), c.wanted);
  EXPECT_EQ(service.sserv(), c.sserv);
  EXPECT_EQ(service.lserv(), c.lserv);
  EXPECT_EQ(service.sccss(), "SYSTEM\\CurrentControlSet\\Services\\");
  // The registry prefix is 34 characters long, counting each escaped backslash as one character.
  EXPECT_EQ(service.sccss().size(), 34u);
  EXPECT_THAT(fake->lines, IsEmpty());
  EXPECT_THAT(fake->calls,
              ElementsAre("OpenSCManager", "EnumServicesStatus", "OpenService " + c.sserv));
}

// The wanted text "vynagent" matches the first entry's display name and the second entry's short
// name; the first entry wins, so sserv is "Other" and lserv is "VYNAgent".
const std::vector<platform::ServiceEntry> tie{
    {"Other", "VYNAgent", {}},  // display name equals the wanted text, enumerated first
    {"VYNAgent", "VYN Agent", {}},
};

// Matching is whole-name and case-insensitive, non-ASCII letters included; a prefix ("VYNAgen") or
// a leading blank gives no match.
INSTANTIATE_TEST_SUITE_P(
    Names, Lookup,
    testing::Values(
        LookupCase{
            "ShortName", {{"VYNAgent", "VYN Agent", {}}}, "VYNAgent", "VYNAgent", "VYN Agent"},
        LookupCase{"ShortNameOtherCase",
                   {{"VYNAgent", "VYN Agent", {}}},
                   "vynagent",
                   "VYNAgent",
                   "VYN Agent"},
        LookupCase{"DisplayNameLowerCase",
                   {{"VYNAgent", "VYN Agent", {}}},
                   "vyn agent",
                   "VYNAgent",
                   "VYN Agent"},
        LookupCase{"DisplayNameUpperCase",
                   {{"vynagent", "Vyn Agent", {}}},
                   "VYN AGENT",
                   "vynagent",
                   "Vyn Agent"},
        LookupCase{"DisplayNameEarlierWinsOverLaterShortName", tie, "vynagent", "Other",
                   "VYNAgent"},
        LookupCase{"FirstOfTwoMatchingShortNames",
                   {{"Svc", "First", {}}, {"svc", "Second", {}}},
                   "SVC",
                   "Svc",
                   "First"},
        LookupCase{"NonAsciiDisplayName",
                   {{"Dienst", "Dienst für ΩMEGA", {}}},
                   "DIENST FÜR ωmega",
                   "Dienst",
                   "Dienst für ΩMEGA"},
        LookupCase{"PartialNameIsNoMatch", {{"VYNAgent", "VYN Agent", {}}}, "VYNAgen", "", ""},
        LookupCase{"BlanksAreNotTrimmed", {{"VYNAgent", "VYN Agent", {}}}, " VYNAgent", "", ""},
        LookupCase{"NoServicesAtAll", {}, "VYNMonitor", "", ""},
        LookupCase{"DiagnosticKeepsTheCallersSpelling",
                   {{"Spooler", "Print Spooler", {}}},
                   "vynMONITOR",
                   "",
                   ""}),
    test::CaseName{});

TEST(WServiceConstruction, PassesMachineAndDatabaseAndLetsPlatformFailuresThrough) {
  auto fake = fake_agent();
  // The machine and database names reach OpenSCManager unchanged.
  WService service(fake, "VYNAgent", "host", "ServicesActive");
  EXPECT_EQ(fake->opened_managers.front(),
            std::make_pair(std::optional<std::string>("host"),
                           std::optional<std::string>("ServicesActive")));

  // Each step of the construction is made to fail in turn with access denied, and the code has to
  // reach the caller unchanged.
  for (const char* failing : {"OpenSCManager", "EnumServicesStatus", "OpenService"}) {
    fake = fake_agent();
    fake->failures[failing] = scm::error_access_denied;
    try {
      WService refused(fake, "VYNAgent");
      ADD_FAILURE() << failing;
    } catch (const platform::ServiceManagerError& error) {
      EXPECT_EQ(error.code(), scm::error_access_denied) << failing;
    }
    // The manager handle never outlives a failed construction.
    EXPECT_EQ(fake->count("CloseServiceHandle manager"),
              failing == std::string("OpenSCManager") ? 0 : 1);
    // Platform failures write no diagnostic line; only a name that matches no service does.
    EXPECT_THAT(fake->lines, IsEmpty());
  }
}

TEST(WServiceConstruction, ClosesBothHandlesWhenItEnds) {
  const auto fake = fake_agent();
  { WService service(fake, "VYNAgent"); }
  // The service handle is closed before the manager handle it was opened from.
  EXPECT_THAT(fake->calls,
              ElementsAre("OpenSCManager", "EnumServicesStatus", "OpenService VYNAgent",
                          "CloseServiceHandle service", "CloseServiceHandle manager"));
}

// Pausing, continuing and paused have no status word, but stat still holds the raw state.
TEST(WServiceStatus, AnswersTheWordOfEachStateAndNoneForContinuingPausingPaused) {
  const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases{
      {scm::stopped, "STOPPED"},
      {scm::start_pending, "STARTING"},
      {scm::stop_pending, "STOPPING"},
      {scm::running, "RUNNING"},
      {scm::continue_pending, std::nullopt},
      {scm::pause_pending, std::nullopt},
      {scm::paused, std::nullopt}};
  Controlled c;
  for (const auto& [state, word] : cases) {
    // answer scripts the state that the next query reports; one query per case gives 7 queries in
    // all.
    c.fake->answer({state});
    EXPECT_EQ(c.service.status(), word) << state;
    EXPECT_EQ(c.service.stat().current_state, state);
  }
  EXPECT_EQ(c.fake->count("QueryServiceStatus"), 7);
}

// queries and sleeps are the expected counts of QueryServiceStatus and 500 ms sleep calls; fstatus
// is the wanted word in upper case, and fstate is the last state reached, empty if none was.
struct FetchCase {
  const char* name;
  std::string wanted;
  std::optional<double> timeout;
  std::vector<std::uint32_t> states;
  std::optional<std::string> result;
  int queries;
  int sleeps;
  std::string fstatus;
  std::string fstate;
};

void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

class FetchStatus : public testing::TestWithParam<FetchCase> {};

TEST_P(FetchStatus, QueriesAndSleepsWithinItsTickBudget) {
  const auto& c = GetParam();
  Controlled controlled;
  controlled.fake->answer(c.states);
  EXPECT_EQ(controlled.service.fetchstatus(c.wanted, c.timeout), c.result);
  EXPECT_EQ(controlled.fake->count("QueryServiceStatus"), c.queries);
  EXPECT_EQ(controlled.fake->count("sleep 500ms"), c.sleeps);
  EXPECT_EQ(controlled.service.fstatus(), c.fstatus);
  EXPECT_EQ(controlled.service.fstate(), c.fstate);
  // Checks the order only when both calls happened, since calls.at(1) would throw on a shorter
  // record.
  if (c.queries > 0 && c.sleeps > 0) {
    // Every query but a successful last one is followed by its sleep.
    EXPECT_EQ(controlled.fake->calls.at(0), "QueryServiceStatus");
    EXPECT_EQ(controlled.fake->calls.at(1), "sleep 500ms");
  }
}

// A single scripted state keeps being reported by every later query.
const std::vector<std::uint32_t> stays_stopped{scm::stopped};

// The counts follow whole seconds times two ticks of 500 ms: 10 gives 20 queries and 2.7 is cut to
// 2 seconds, giving 4; 1 gives 2; 0, 0.9 and -3 still get one query. A word with no matching
// state, like "paused", returns at once without any query but is still stored in fstatus.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchStatus,
    testing::Values(
        FetchCase{"TimeoutTenNeverReached", "running", 10, stays_stopped, "TIMEDOUT", 20, 20,
                  "RUNNING", ""},
        FetchCase{"AlreadyReached", "stopped", std::nullopt, stays_stopped, std::nullopt, 1, 0,
                  "STOPPED", "STOPPED"},
        FetchCase{"TimeoutZero", "running", 0, stays_stopped, "TIMEDOUT", 1, 1, "RUNNING", ""},
        FetchCase{"FractionBelowOne", "running", 0.9, stays_stopped, "TIMEDOUT", 1, 1, "RUNNING",
                  ""},
        FetchCase{"Negative", "running", -3, stays_stopped, "TIMEDOUT", 1, 1, "RUNNING", ""},
        FetchCase{"FractionCutOff", "running", 2.7, stays_stopped, "TIMEDOUT", 4, 4, "RUNNING", ""},
        FetchCase{"ReachedOnThirdQuery",
                  "Starting",
                  10,
                  {scm::stopped, scm::stopped, scm::start_pending},
                  std::nullopt,
                  3,
                  2,
                  "STARTING",
                  "STARTING"},
        FetchCase{"ReachedOnLastQueryOfBudget",
                  "stopping",
                  1,
                  {scm::running, scm::stop_pending},
                  std::nullopt,
                  2,
                  1,
                  "STOPPING",
                  "STOPPING"},
        FetchCase{"UnknownWordAnswersAtOnce", "paused", 10, stays_stopped, std::nullopt, 0, 0,
                  "PAUSED", ""},
        FetchCase{"NoTimeoutReachedLater",
                  "running",
                  std::nullopt,
                  {scm::start_pending, scm::start_pending, scm::running},
                  std::nullopt,
                  3,
                  2,
                  "RUNNING",
                  "RUNNING"}),
    test::CaseName{});

TEST(WServiceFetchStatus, WithoutTimeoutGivesUpAfterSixtySecondsWithAnError) {
  Controlled c;
  // Without a timeout the limit is 60 seconds, so 120 queries, each followed by its sleep, and
  // then ServiceTimeoutError instead of the "TIMEDOUT" word.
  c.fake->answer({scm::stop_pending});
  EXPECT_THROW(c.service.fetchstatus("stopped"), ServiceTimeoutError);
  EXPECT_EQ(c.fake->count("QueryServiceStatus"), 120);
  EXPECT_EQ(c.fake->count("sleep 500ms"), 120);
}

TEST(WServiceFetchStatus, ATimeoutOrAnotherWordLeavesTheLastReachedState) {
  Controlled c;
  c.fake->answer({scm::stopped});
  // Reaching STOPPED sets fstate, and neither the timeout nor the unknown word that follow clear
  // it.
  c.service.fetchstatus("stopped", 5);
  EXPECT_EQ(c.service.fetchstatus("running", 1), "TIMEDOUT");
  EXPECT_EQ(c.service.fetchstatus("nonsense", 1), std::nullopt);
  EXPECT_EQ(c.service.fstatus(), "NONSENSE");
  EXPECT_EQ(c.service.fstate(), "STOPPED");
}

struct InfoCase {
  const char* name;
  std::uint32_t type;
  std::uint32_t controls;
  std::vector<std::string> type_lines;
  std::vector<std::string> control_lines;
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class Info : public testing::TestWithParam<InfoCase> {};

// infotype and infoctrl each make their own status query, hence 2 in all.
TEST_P(Info, WritesOneLinePerSetBitInTableOrder) {
  const auto& c = GetParam();
  Controlled controlled;
  controlled.fake->service_type = c.type;
  controlled.fake->controls_accepted = c.controls;
  controlled.service.infotype();
  EXPECT_EQ(controlled.fake->lines, c.type_lines);
  controlled.fake->lines.clear();
  controlled.service.infoctrl();
  EXPECT_EQ(controlled.fake->lines, c.control_lines);
  EXPECT_EQ(controlled.fake->count("QueryServiceStatus"), 2);
}

// The expected lines show the bit order: type 0x10 own process, 0x20 shared, 0x100 desktop;
// controls 0x1 stop, 0x2 pause, 0x4 shutdown, written pause, stop, shutdown. Type 0x2 and no
// controls write nothing.
INSTANTIATE_TEST_SUITE_P(
    Bits, Info,
    testing::Values(InfoCase{"OwnProcessStopShutdown",
                             0x10,
                             0x5,
                             {"The VYN Agent Service service runs in its own process."},
                             {"The VYN Agent Service service can be stopped.",
                              "The VYN Agent Service service can be shutdown."}},
                    InfoCase{"ShareInteractiveAll",
                             0x120,
                             0x7,
                             {"The VYN Agent Service service shares a process with other services.",
                              "The VYN Agent Service service can interact with the desktop."},
                             {"The VYN Agent Service service can be paused.",
                              "The VYN Agent Service service can be stopped.",
                              "The VYN Agent Service service can be shutdown."}},
                    InfoCase{"Nothing", 0x2, 0x0, {}, {}}),
    test::CaseName{});

TEST(WServiceStartup, ReadsTheStartValueAndClosesTheKey) {
  // A Start value outside 0 to 4 has no word and gives nullopt.
  const std::vector<std::pair<std::uint32_t, std::optional<std::string>>> cases{
      {0, "boot"},   {1, "system"},   {2, "automatic"},
      {3, "manual"}, {4, "disabled"}, {5, std::nullopt}};
  for (const auto& [value, word] : cases) {
    // A fresh Controlled per value, so the three registry calls are the whole record of each read.
    Controlled c;
    c.fake->start_value = value;
    EXPECT_EQ(c.service.infostartup(), word) << value;
    EXPECT_THAT(c.fake->calls,
                ElementsAre("RegOpenKeyEx SYSTEM\\CurrentControlSet\\Services\\VYNAgent",
                            "RegQueryValueEx Start", "RegCloseKey"));
  }
}

TEST(WServiceStartup, AFailedReadStillClosesTheKey) {
  Controlled c;
  // The key is closed even when reading the Start value throws.
  c.fake->failures["RegQueryValueEx"] = scm::error_file_not_found;
  EXPECT_THROW(c.service.infostartup(), platform::ServiceManagerError);
  EXPECT_EQ(c.fake->count("RegCloseKey"), 1);
}

TEST(WServiceStartup, SetStartupPassesTheStartTypeAndTheCurrentDisplayName) {
  // The start-type words are matched in any case.
  const std::vector<std::pair<std::string, std::uint32_t>> words{
      {"boot", 0}, {"SYSTEM", 1}, {"Automatic", 2}, {"Manual", 3}, {"disabled", 4}};
  for (const auto& [word, number] : words) {
    Controlled c;
    c.service.setstartup(word);
    ASSERT_EQ(c.fake->changes.size(), 1u);
    const auto& change = c.fake->changes.front();
    EXPECT_EQ(change.start_type, number) << word;
    EXPECT_EQ(change.service_type, no_change);
    EXPECT_EQ(change.error_control, no_change);
    // The current display name is passed back with the new start type.
    EXPECT_EQ(change.display_name, "VYN Agent Service");
    EXPECT_FALSE(change.binary_path_name || change.load_order_group || change.dependencies ||
                 change.service_start_name || change.password || change.want_tag_id);
  }
}

// The word is checked before the manager is touched, so the empty word fails too and no call is
// recorded.
TEST(WServiceStartup, AnUnknownWordFailsBeforeAnyCall) {
  Controlled c;
  EXPECT_THROW(c.service.setstartup("delayed"), StartupTypeError);
  EXPECT_THROW(c.service.setstartup(""), StartupTypeError);
  EXPECT_THAT(c.fake->calls, IsEmpty());
}

TEST(WServiceActions, SendOneRequestEachAndKeepTheAnsweredRecord) {
  Controlled c;
  c.service.start();
  c.service.stop();
  // After each request stat holds the state returned with that request's answer, here the pending
  // states the fake reports.
  EXPECT_EQ(c.service.stat().current_state, scm::stop_pending);
  c.service.pause();
  EXPECT_EQ(c.service.stat().current_state, scm::pause_pending);
  c.service.resume();
  EXPECT_EQ(c.service.stat().current_state, scm::continue_pending);
  // ControlService carries the control code: 1 stop, 2 pause, 3 continue.
  EXPECT_THAT(c.fake->calls, ElementsAre("StartService", "ControlService 1", "ControlService 2",
                                         "ControlService 3"));
}

TEST(WServiceActions, ARefusalReachesTheCallerWithItsCode) {
  Controlled c;
  c.fake->failures["StartService"] = scm::error_service_already_running;
  try {
    c.service.start();
    FAIL();
  } catch (const platform::ServiceManagerError& error) {
    EXPECT_EQ(error.code(), scm::error_service_already_running);
    // The message is built from the error code, so the text for an already running service
    // contains "already running".
    EXPECT_THAT(error.what(), testing::HasSubstr("already running"));
  }
}

TEST(WServiceActions, RestartStopsWaitsForStoppedAndStarts) {
  Controlled c;
  // The first query reads stop pending, so one 500 ms sleep comes before the second query reads
  // stopped and the start is sent.
  c.fake->answer({scm::stop_pending, scm::stopped});
  c.service.restart();
  EXPECT_THAT(c.fake->calls, ElementsAre("ControlService 1", "QueryServiceStatus", "sleep 500ms",
                                         "QueryServiceStatus", "StartService"));
}

TEST(WServiceActions, RestartGivesUpWhenTheServiceNeverStops) {
  Controlled c;
  c.fake->answer({scm::stop_pending});
  EXPECT_THROW(c.service.restart(), ServiceTimeoutError);
  // When the wait times out the start is never sent.
  EXPECT_EQ(c.fake->count("StartService"), 0);
}

}  // namespace
}  // namespace vyn::control
