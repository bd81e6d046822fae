// The status client against real CPython status servers (tests/peers/status_server.py), on every
// CPython 3.x this machine has.
#include <gtest/gtest.h>

#include <thread>

#include "peers/python_peer_posix.h"
#include "remote/errors.h"
#include "remote/status_refresher.h"
#include "service/config.h"
#include "status_texts_print.h"
#include "support/temp_dir.h"

namespace vyn::remote {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The label texts expected from the record the status server sends when started without --record.
// The blank before "recd" is a received figure that formats to an empty text.
const StatusTexts live_texts{"12 sec", "2 min 5 sec", "3", "1KB 512B sent,  recd"};

// A settings file naming the port and the key, and a refresher that records every label write.
class Panel {
 public:
  // Members are built in declaration order, so folder_ exists before write_settings writes into
  // it, and config_ exists before refresher_ reads its settings. The lambda captures this, so the
  // Panel must outlive every refresh.
  Panel(std::uint16_t port, const std::string& key, Timeouts timeouts = {},
        const platform::StopFlag* stop = nullptr)
      : config_(write_settings(port, key)),
        refresher_(
            status_settings_of(config_),
            [this](StatusLabel label, const std::string& text) { record(label, text); }, stop,
            timeouts) {}

  // Runs one refresh cycle, which writes the labels through record before it returns.
  CycleResult cycle() { return refresher_.refresh_status(); }
  StatusRefresher& refresher() { return refresher_; }
  const StatusTexts& shown() const { return shown_; }
  int writes() const { return writes_; }

 private:
  // Writes a [DEFAULT] section with status_port and status_authkey into config.ini in the
  // temporary folder, and returns a location pointing at that file.
  service::ConfigLocation write_settings(std::uint16_t port, const std::string& key) {
    return service::ConfigLocation::for_file(folder_.write(
        "config.ini",
        "[DEFAULT]\nstatus_port = " + std::to_string(port) + "\nstatus_authkey = " + key + "\n"));
  }
  // Every write is counted, repeats included, but only the last text per label is kept, so shown()
  // is the panel as it stands after a cycle.
  void record(StatusLabel label, const std::string& text) {
    ++writes_;
    switch (label) {
      case StatusLabel::connected:
        shown_.connected = text;
        break;
      case StatusLabel::runtime:
        shown_.runtime = text;
        break;
      case StatusLabel::reconnects:
        shown_.reconnects = text;
        break;
      case StatusLabel::network:
        shown_.network = text;
        break;
    }
  }

  // Must stay declared before config_ and refresher_, because the constructor's initialiser list
  // uses it to write the settings file.
  test::TempDir folder_;
  service::Config config_;
  StatusRefresher refresher_;
  StatusTexts shown_;
  int writes_ = 0;
};

// Opens a separate connection with the key "secret" and asks the server how many objects it holds.
// The tests use this count to see whether the refresher gave its references back.
std::int64_t objects_held_by_server(std::uint16_t port) {
  auto connection = Connection::open({"127.0.0.1", port, "secret"}, {}, nullptr);
  return connection.call({std::nullopt, "number_of_objects", {}, {}}, 5s).value().as_int();
}

class StatusServer : public testing::TestWithParam<test::PythonInterpreter> {
 protected:
  // Starts a peer with this instance's interpreter and the extra server flags; the peer's port()
  // is where it listens.
  test::PythonPeer start(const std::vector<std::string>& args = {}) {
    return test::PythonPeer(GetParam().path, args);
  }
};

TEST_P(StatusServer, LiveFiguresReachTheLabelsOverOneKeptConnection) {
  auto server = start();
  Panel panel(server.port(), "secret");
  const CycleResult first = panel.cycle();
  ASSERT_TRUE(first.figures) << first.reason;
  EXPECT_EQ(panel.shown(), live_texts);
  const int connections = panel.refresher().connections_opened();
  EXPECT_EQ(connections, 3);  // accepted connection + two creates
  // Three further cycles must succeed without opening another connection, so the refresher reuses
  // the connections it already has.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(panel.cycle().figures);
  EXPECT_EQ(panel.refresher().connections_opened(), connections);
  // Two objects stay held on the server between cycles, one for each create.
  EXPECT_EQ(objects_held_by_server(server.port()), 2);
  panel.refresher().close(1s);
  EXPECT_EQ(objects_held_by_server(server.port()), 0);  // every reference given back
}

TEST_P(StatusServer, ZeroConnectedTimeShowsNotConnected) {
  // Zero connected time must read "Not Connected", and the unknown "extra" key must not stop the
  // record from being shown.
  auto server =
      start({"--record", R"({"connected_time": 0, "run_time": 125, "qty_reconnects": 12,)"
                         R"( "network": {"bytes_sent": 0, "bytes_recd": 0}, "extra": [1]})"});
  Panel panel(server.port(), "secret");
  ASSERT_TRUE(panel.cycle().figures);
  EXPECT_EQ(panel.shown(), (StatusTexts{"Not Connected", "2 min 5 sec", "12", " sent,  recd"}));
}

// No figure at all, or an int no agent counts to (2^64 bytes), is a fault of the record.
TEST_P(StatusServer, ARecordWithoutAUsableValueGivesTheResetTexts) {
  // Each pair is a record and a text that the failure reason must contain.
  const std::pair<const char*, const char*> records[] = {
      {R"({"connected_time": 1, "run_time": null, "qty_reconnects": 1,)"
       R"( "network": {"bytes_sent": 0, "bytes_recd": 0}})",
       "'run_time'"},
      {R"({"connected_time": 1, "run_time": 1, "qty_reconnects": 1,)"
       R"( "network": {"bytes_sent": 0, "bytes_recd": 18446744073709551616}})",
       "'bytes_recd' is an int beyond 64 bits"},
  };
  // A fresh server per record, so one bad record cannot affect the next.
  for (const auto& [record, problem] : records) {
    auto server = start({"--record", record});
    Panel panel(server.port(), "secret");
    const CycleResult result = panel.cycle();
    EXPECT_FALSE(result.figures) << problem;
    EXPECT_NE(result.reason.find(problem), std::string::npos) << result.reason;
    EXPECT_EQ(panel.shown(), reset_texts());
  }
}

TEST_P(StatusServer, AnEmptyQueueGivesTheResetTextsAndTheNextCycleRecovers) {
  auto server = start({"--skip", "1"});
  Panel panel(server.port(), "secret");
  const auto started = Clock::now();
  const CycleResult empty = panel.cycle();
  // The cycle that finds no record must give up within three seconds and leave the reset texts.
  // The next cycle must then show the live figures.
  EXPECT_LT(Clock::now() - started, 3s);
  EXPECT_FALSE(empty.figures);
  EXPECT_EQ(panel.shown(), reset_texts());
  ASSERT_TRUE(panel.cycle().figures);
  EXPECT_EQ(panel.shown(), live_texts);
  panel.refresher().close(1s);
  EXPECT_EQ(objects_held_by_server(server.port()), 0);  // the failed cycle gave its references back
}

TEST_P(StatusServer, TheNewestRecordWinsAfterALateOne) {
  // With --sequence the record number shows as the reconnect count. The first cycle fails before
  // the 2.5 s delay ends; after the sleep, the second cycle must show record 2, not the late
  // record 1.
  auto server = start({"--late", "2.5", "--sequence"});
  Panel panel(server.port(), "secret");
  const auto started = Clock::now();
  EXPECT_FALSE(panel.cycle().figures);
  std::this_thread::sleep_until(started + 3s);  // the late record is queued by now
  ASSERT_TRUE(panel.cycle().figures);
  EXPECT_EQ(panel.shown().reconnects, "2");
}

TEST_P(StatusServer, AnAgentThatAlwaysAnswersLateIsShownACycleBehind) {
  auto server = start({"--late", "2.5", "--always-late", "--sequence"});
  Panel panel(server.port(), "secret");
  const auto started = Clock::now();
  EXPECT_FALSE(panel.cycle().figures);
  std::this_thread::sleep_until(started + 3s);  // the first record came after the cycle gave up
  // With --always-late the second cycle's own reply also misses it, so it shows the first record,
  // which arrived late, and the panel stays one record behind.
  const CycleResult late = panel.cycle();       // and this cycle's own comes too late as well
  ASSERT_TRUE(late.figures) << late.reason;
  EXPECT_EQ(panel.shown().reconnects, "1");
}

TEST_P(StatusServer, TheNewestOfManyWaitingRecordsWins) {
  // Twenty records are waiting when the first cycle runs, and it must show the twentieth.
  auto server = start({"--backlog", "20", "--skip", "1000"});
  Panel panel(server.port(), "secret");
  const CycleResult result = panel.cycle();
  ASSERT_TRUE(result.figures) << result.reason;
  EXPECT_EQ(panel.shown().reconnects, "20");
}

TEST_P(StatusServer, ARestartedServerShowsLiveFiguresWithinTwoCycles) {
  auto server = start();
  const std::uint16_t port = server.port();
  Panel panel(port, "secret");
  ASSERT_TRUE(panel.cycle().figures);
  server.stop();
  auto restarted = start({"--port", std::to_string(port)});
  // The first cycle after a restart may fail on the old connection. If it does, it must show the
  // reset texts, and the second cycle must then succeed.
  bool live = panel.cycle().figures.has_value();
  if (!live) {
    EXPECT_EQ(panel.shown(), reset_texts());
    live = panel.cycle().figures.has_value();
  }
  EXPECT_TRUE(live);
  EXPECT_EQ(panel.shown(), live_texts);
}

TEST_P(StatusServer, AWrongKeySaysSoInThePanelAndSlowsTheRetries) {
  auto server = start();
  Panel panel(server.port(), "wrong");
  const CycleResult result = panel.cycle();
  EXPECT_FALSE(result.figures);
  EXPECT_NE(result.reason.find("refused the key"), std::string::npos) << result.reason;
  // The cycle's own texts are the reset set, but the panel's connected label shows
  // key_refused_text, and the pause after the cycle grows to pause_after_refused_key.
  EXPECT_EQ(result.texts, reset_texts());
  StatusTexts refused = reset_texts();
  refused.connected = key_refused_text;
  EXPECT_EQ(panel.shown(), refused);
  EXPECT_EQ(panel.refresher().pause_after_cycle(), StatusRefresher::pause_after_refused_key);
  EXPECT_FALSE(panel.cycle().figures);  // and again, without harm
  server.stop();
  // With the server gone the connection is refused before any key check, so the pause returns to
  // the usual one and the label to "Not Connected".
  EXPECT_FALSE(panel.cycle().figures);  // refused now: back to the usual pause
  EXPECT_EQ(panel.refresher().pause_after_cycle(), StatusRefresher::pause);
  EXPECT_EQ(panel.shown(), reset_texts());  // nobody answers: "Not Connected" again
}

// One instance per CPython interpreter found, each named after it.
INSTANTIATE_TEST_SUITE_P(CPython, StatusServer, testing::ValuesIn(test::find_python_interpreters()),
                         [](const auto& param_info) { return param_info.param.name; });

// Records as the agent's Python may pickle them, and the texts Python itself formats for them.
struct RecordCase {
  const char* name;
  std::vector<std::string> args;
  StatusTexts texts;
};

// Worked example from the SixtyFourBitInts case: 4294967296 received bytes is 4 × 1073741824,
// shown as "4GB". In the Booleans case, false connected time reads "Not Connected" and true counts
// as 1.
const RecordCase record_cases[] = {
    {"OrderedDict", {"--ordered"}, live_texts},
    {"Floats",
     {"--ordered", "--record",
      R"({"connected_time": 100000.0, "run_time": 1e16, "qty_reconnects": 1.5e-05,)"
      R"( "network": {"bytes_sent": 1e16, "bytes_recd": 0.5}})"},
     {"1 day 3 hr 46 min 40 sec", "115740740740 day 17 hr 46 min 40 sec", "1.5e-05",
      "9313225GB 764MB 64KB sent,  recd"}},
    {"WholeFloat",
     {"--record", R"({"connected_time": 1, "run_time": 1, "qty_reconnects": 100000.0,)"
                  R"( "network": {"bytes_sent": 0, "bytes_recd": 0}})"},
     {"1 sec", "1 sec", "100000.0", " sent,  recd"}},
    {"SixtyFourBitInts",
     {"--record", R"({"connected_time": 9223372036854775807, "run_time": 9223372036854775807,)"
                  R"( "qty_reconnects": -9223372036854775808, "network": {"bytes_sent":)"
                  R"( 9223372036854775807, "bytes_recd": 4294967296}})"},
     {"106751991167300 day 15 hr 30 min 7 sec", "106751991167300 day 15 hr 30 min 7 sec",
      "-9223372036854775808", "8589934591GB 1023MB 1023KB 1023B sent, 4GB recd"}},
    {"Booleans",
     {"--record", R"({"connected_time": false, "run_time": true, "qty_reconnects": true,)"
                  R"( "network": {"bytes_sent": true, "bytes_recd": false}})"},
     {"Not Connected", "1 sec", "True", "1B sent,  recd"}},
};

// Runs every record case on every interpreter found.
class StatusRecord
    : public testing::TestWithParam<std::tuple<test::PythonInterpreter, RecordCase>> {};

TEST_P(StatusRecord, ShowsTheFiguresAsPythonWritesThem) {
  const auto& [python, record] = GetParam();
  test::PythonPeer server(python.path, record.args);
  Panel panel(server.port(), "secret");
  const CycleResult result = panel.cycle();
  ASSERT_TRUE(result.figures) << result.reason;
  EXPECT_EQ(panel.shown(), record.texts);
}

INSTANTIATE_TEST_SUITE_P(CPython, StatusRecord,
                         testing::Combine(testing::ValuesIn(test::find_python_interpreters()),
                                          testing::ValuesIn(record_cases)),
                         [](const auto& param_info) {
                           // The test name joins the interpreter name and the case name with an
                           // underscore.
                           return std::get<0>(param_info.param).name + "_" +
                                  std::get<1>(param_info.param).name;
                         });

// Fake servers and no server: these do not depend on the Python version.
const std::string python = "/usr/bin/python3";

TEST(StatusChannel, NoServerGivesTheResetTextsAtOnce) {
  std::uint16_t port = 0;
  {
    // The peer is destroyed at the end of this block, so its port is usually free and unanswered
    // when the panel connects.
    test::PythonPeer server(python, {});  // a port that was just free again
    port = server.port();
  }
  Panel panel(port, "secret");
  const CycleResult result = panel.cycle();
  EXPECT_FALSE(result.figures);
  EXPECT_EQ(panel.shown(), reset_texts());
  // A server that does not answer must not raise the pause the way a refused key does.
  EXPECT_EQ(panel.refresher().pause_after_cycle(), StatusRefresher::pause);
}

TEST(StatusChannel, ASilentServerCannotHoldTheCyclePastTheTimeouts) {
  test::PythonPeer server(python, {"--mode", "silent"});
  // Timeouts of 200, 300 and 500 ms; each of the three cycles must fail within two seconds,
  // however silent the server is.
  Panel panel(server.port(), "secret", {200ms, 300ms, 500ms});
  for (int i = 0; i < 3; ++i) {
    const auto started = Clock::now();
    const CycleResult result = panel.cycle();
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_FALSE(result.figures);
    EXPECT_EQ(panel.shown(), reset_texts());
  }
}

TEST(StatusChannel, RaisingTheStopFlagEndsAWaitAtOnce) {
  test::PythonPeer server(python, {"--mode", "silent"});
  platform::StopFlag stop{false};
  // Timeouts of 10 s that the stop flag, raised after 50 ms, must cut short to under one second.
  Panel panel(server.port(), "secret", {10s, 10s, 10s}, &stop);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  const auto started = Clock::now();
  EXPECT_FALSE(panel.cycle().figures);
  EXPECT_LT(Clock::now() - started, 1s);
  stopper.join();
}

TEST(StatusChannel, ClosingOnceStoppedSendsNothing) {
  test::PythonPeer server(python, {});
  platform::StopFlag stop{false};
  Panel panel(server.port(), "secret", {}, &stop);
  ASSERT_TRUE(panel.cycle().figures);
  const int connections = panel.refresher().connections_opened();
  stop = true;
  // Once the stop flag is up, close must send nothing and open no connection, even with a 10 s
  // allowance.
  panel.refresher().close(10s);
  EXPECT_EQ(panel.refresher().connections_opened(), connections);
  EXPECT_EQ(objects_held_by_server(server.port()), 2);  // left with the server, not waited for
}

TEST(StatusChannel, GarbageFromAFakeServerIsSurvived) {
  test::PythonPeer server(python, {"--mode", "garbage"});
  Panel panel(server.port(), "secret", {500ms, 500ms, 500ms});
  // Six cycles in a row: each must fail with a non-empty reason and leave the reset texts, so no
  // malformed reply may end the process or stick across cycles.
  for (int i = 0; i < 6; ++i) {
    const CycleResult result = panel.cycle();
    EXPECT_FALSE(result.figures);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(panel.shown(), reset_texts());
  }
}

}  // namespace
}  // namespace vyn::remote
