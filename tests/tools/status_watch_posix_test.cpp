// `status --watch` against real Python status servers, with the clock and the pauses replaced:
// nothing waits in real time.
#include "tools/status_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "peers/python_peer_posix.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"

namespace vyn::tools {
namespace {

// The status servers are Python scripts started with this interpreter.
constexpr const char* python = "/usr/bin/python3";

// The figures the test server reports, in the plain-text form; reset_line is what a refresh prints
// when no figures could be had.
const std::string figures_line =
    "Server Connection: 12 sec | Agent Run Time: 2 min 5 sec | Quantity Reconnects: 3 | "
    "Network: 1KB 512B sent,  recd";
const std::string reset_line =
    "Server Connection: Not Connected | Agent Run Time: Not Running | Quantity Reconnects: 0 | "
    "Network: N/A";

// Runs a watch whose every pause first calls `between(cycle)` (cycles count from 1) and ends
// the watch after `cycles` refreshes.
class WatchRun {
 public:
  // Writes a settings file with the server's port and the key the watch will present, in this
  // run's own temporary folder.
  WatchRun(std::uint16_t port, const std::string& key) {
    path_ = dir_.write("config.ini", "[DEFAULT]\nstatus_port = " + std::to_string(port) +
                                         "\nstatus_authkey = " + key + "\n");
  }

  int run(bool json, int cycles, const std::function<void(int)>& between = {}) {
    const service::Config config(service::ConfigLocation::for_file(path_));
    int cycle = 0;
    // The pause hook records each requested pause instead of sleeping, calls between with the
    // number of the cycle just finished, and says whether to go on: with cycles = 2 the first
    // pause returns 1 < 2, true, and the second 2 < 2, false, so exactly two lines are written.
    WatchPacing pacing{[&](std::chrono::milliseconds pause) {
                         pauses.push_back(pause);
                         if (between) between(cycle + 1);
                         return ++cycle < cycles;
                       },
                       [&] { return platform::LocalTime{2026, 12, 15, 9, 41, 7 + cycle}; }, &stop};
    return watch_status(config, json, out, err, pacing);
  }

  // The lines written, the settings file's path as "{path}".
  std::vector<std::string> lines() const {
    std::vector<std::string> found;
    // The temporary path is replaced by "{path}" so expected JSON lines need not hold the folder's
    // name.
    std::istringstream text(test::replace_all(out.str(), path_, "{path}"));
    for (std::string line; std::getline(text, line);) found.push_back(line);
    return found;
  }

  std::ostringstream out;
  std::ostringstream err;
  std::vector<std::chrono::milliseconds> pauses;
  platform::StopFlag stop{false};

 private:
  test::TempDir dir_;
  std::string path_;
};

TEST(StatusWatch, WritesALineASecondWithTheTime) {
  test::PythonPeer server(python, {});
  WatchRun watch(server.port(), "secret");
  EXPECT_EQ(watch.run(false, 2), 0) << watch.err.str();
  EXPECT_EQ(watch.lines(), (std::vector<std::string>{"2026-12-15 09:41:07 " + figures_line,
                                                     "2026-12-15 09:41:08 " + figures_line}));
  // Two refreshes give two pauses of one second: a pause follows every line, the last one
  // included, and it is that pause's false that ends the watch.
  EXPECT_EQ(watch.pauses, (std::vector<std::chrono::milliseconds>(2, std::chrono::seconds(1))));
  EXPECT_EQ(watch.err.str(), "");
}

TEST(StatusWatch, WritesAJsonObjectPerLine) {
  test::PythonPeer server(python, {});
  WatchRun watch(server.port(), "secret");
  EXPECT_EQ(watch.run(true, 1), 0) << watch.err.str();
  // In JSON the figures are numbers (12.5 seconds connected, 125 run time, 1536 bytes sent) and
  // the time takes the ISO form with a T.
  EXPECT_EQ(watch.lines(),
            std::vector<std::string>{
                "{\"path\": \"{path}\", \"time\": \"2026-12-15T09:41:07\", \"connected_time\": "
                "12.5, \"run_time\": 125.0, \"qty_reconnects\": 3, \"network\": {\"bytes_sent\": "
                "1536, \"bytes_recd\": 0}}"});
}

TEST(StatusWatch, CarriesOnWhileTheAgentIsAwayAndWhenItComesBack) {
  // Held by unique_ptr so the pause hook can destroy the server and start another mid-watch.
  auto server = std::make_unique<test::PythonPeer>(python, std::vector<std::string>{});
  const std::uint16_t port = server->port();
  WatchRun watch(port, "secret");
  const int status = watch.run(true, 5, [&](int cycle) {
    // The server goes after the first line, so refreshes 2 to 4 find no agent; at the pause after
    // the fourth a new server takes the same port, and the fifth refresh reads figures again.
    if (cycle == 1) server.reset();  // the agent goes away for three refreshes
    if (cycle == 4) {
      server = std::make_unique<test::PythonPeer>(
          python, std::vector<std::string>{"--port", std::to_string(port)});
    }
  });
  EXPECT_EQ(status, 0);
  const auto lines = watch.lines();
  ASSERT_EQ(lines.size(), 5u) << watch.out.str();
  for (int present : {0, 4}) {
    EXPECT_NE(lines[present].find("\"connected_time\": 12.5"), std::string::npos) << lines[present];
  }
  for (int away : {1, 2, 3}) {
    // The away lines were written at seconds 08, 09 and 10; only the first two need the leading
    // zero.
    const std::string second = (7 + away < 10 ? "0" : "") + std::to_string(7 + away);
    EXPECT_TRUE(lines[away].starts_with(
        "{\"path\": \"{path}\", \"time\": \"2026-12-15T09:41:" + second + "\", \"error\": \""))
        << lines[away];
  }
  // Each reason is told once (the connection lost, then refused), not every second.
  const std::string err = watch.err.str();
  // Three failed refreshes give only two lines: the first server closing the connection, then the
  // connection being refused; the third refresh has the same reason and is not reported again.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("closed the connection"), std::string::npos) << err;
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
}

TEST(StatusWatch, ShowsTheResetTextsAndWaitsLongerWhenTheKeyIsRefused) {
  test::PythonPeer server(python, {});
  WatchRun watch(server.port(), "wrong");
  EXPECT_EQ(watch.run(false, 1), 0);
  EXPECT_EQ(watch.lines(), std::vector<std::string>{"2026-12-15 09:41:07 " + reset_line});
  // A refused key stretches the pause from one second to five.
  EXPECT_EQ(watch.pauses, std::vector<std::chrono::milliseconds>{std::chrono::seconds(5)});
  EXPECT_NE(watch.err.str().find("refused the key"), std::string::npos) << watch.err.str();
}

TEST(StatusWatch, EndsWithoutALineForARefreshCutShortByTheInterrupt) {
  test::PythonPeer server(python, {"--mode", "silent"});
  WatchRun watch(server.port(), "secret");
  // With the flag raised before the run, the watch ends with status 0 having written no line and
  // asked for no pause.
  watch.stop = true;  // as if Ctrl+C came while the refresh waited
  EXPECT_EQ(watch.run(false, 5), 0);
  EXPECT_EQ(watch.out.str(), "");
  EXPECT_TRUE(watch.pauses.empty());
}

TEST(StatusWatch, EndsWithStatusOneWhenTheOutputIsGone) {
  test::PythonPeer server(python, {});
  WatchRun watch(server.port(), "secret");
  // badbit makes every write to the output fail; the watch then ends with status 1 before its
  // first pause.
  watch.out.setstate(std::ios::badbit);
  EXPECT_EQ(watch.run(false, 5), 1);
  EXPECT_TRUE(watch.pauses.empty());
}

}  // namespace
}  // namespace vyn::tools
