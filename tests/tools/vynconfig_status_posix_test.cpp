// `vynconfig status` against a real Python status server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "peers/python_peer_posix.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

// Result of one run_vynconfig call: its exit status and what it wrote to stdout and stderr.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Writes a config.ini into a fresh temp dir with the given port and authkey, then runs `--file
// <path> status` (plus `--json` when asked). The file's path is replaced by "{path}" only in
// stdout, so expected texts do not depend on where the temp dir lies.
Outcome run_status(std::uint16_t port, const std::string& key, bool json) {
  test::TempDir dir;
  const std::string path =
      dir.write("config.ini", "[DEFAULT]\nstatus_port = " + std::to_string(port) +
                                  "\nstatus_authkey = " + key + "\n");
  std::vector<std::string> args{"--file", path, "status"};
  if (json) args.emplace_back("--json");
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_vynconfig(args, out, err);
  // The settings file's path reads "{path}".
  return {status, test::replace_all(out.str(), path, "{path}"), err.str()};
}

// Expected stdout when the status request fails: every row shows its reset text.
const std::string reset_rows =
    "Server Connection: Not Connected\nAgent Run Time: Not Running\nQuantity Reconnects: 0\n"
    "Network: N/A\n";

TEST(VynconfigStatus, PrintsTheRowsAsThePanelShowsThem) {
  // Started with no extra arguments, the server reports 12.5 s connected, 125.0 s run time, 3
  // reconnects and 1536 bytes sent, 0 received. The rows therefore read "12 sec", "2 min 5 sec"
  // (125 = 2·60 + 5) and "1KB 512B" (1536 = 1024 + 512), and zero bytes received prints as
  // nothing.
  test::PythonPeer server("/usr/bin/python3", {});
  const Outcome result = run_status(server.port(), "secret", false);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Server Connection: 12 sec\nAgent Run Time: 2 min 5 sec\nQuantity Reconnects: 3\n"
            "Network: 1KB 512B sent,  recd\n");
}

TEST(VynconfigStatus, PrintsTheFiguresAsJson) {
  test::PythonPeer server("/usr/bin/python3", {});
  const Outcome result = run_status(server.port(), "secret", true);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"path\": \"{path}\", \"connected_time\": 12.5, \"run_time\": 125.0, "
            "\"qty_reconnects\": 3, \"network\": {\"bytes_sent\": 1536, \"bytes_recd\": 0}}\n");
}

TEST(VynconfigStatus, WritesEveryFigureExactlyInTheJson) {
  // `--record` makes the server report these boundary figures: a boolean where a number is
  // expected, 1e16, the int64 maximum and minimum, and a float written with `.0`. The expected
  // JSON carries each through with its type: 1e16 comes out as 1e+16, and 100000.0 keeps its
  // decimal point.
  test::PythonPeer server(
      "/usr/bin/python3",
      {"--record", R"({"connected_time": true, "run_time": 1e16, "qty_reconnects":)"
                   R"( 9223372036854775807, "network": {"bytes_sent": -9223372036854775808,)"
                   R"( "bytes_recd": 100000.0}})"});
  const Outcome result = run_status(server.port(), "secret", true);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"path\": \"{path}\", \"connected_time\": true, \"run_time\": 1e+16, "
            "\"qty_reconnects\": 9223372036854775807, \"network\": {\"bytes_sent\": "
            "-9223372036854775808, \"bytes_recd\": 100000.0}}\n");
}

TEST(VynconfigStatus, PrintsTheResetTextsAndTheReasonOnFailure) {
  test::PythonPeer server("/usr/bin/python3", {});
  // The key "wrong" differs from the config's "secret", so the server refuses it.
  const Outcome result = run_status(server.port(), "wrong", false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, reset_rows);
  EXPECT_NE(result.err.find("refused the key"), std::string::npos) << result.err;

  // Under --json the failure is a JSON object too, and the figures' reset texts are left out.
  const Outcome json = run_status(server.port(), "wrong", true);
  EXPECT_EQ(json.status, 1);
  // The parse must succeed, so stdout must hold exactly one JSON document.
  const auto failure = nlohmann::json::parse(json.out);
  EXPECT_EQ(failure["failed"], true);
  EXPECT_EQ(failure["path"], "{path}");
  EXPECT_NE(failure["msg"].get<std::string>().find("refused the key"), std::string::npos);
}

// Without config.ini the defaults are used, and that is said.
TEST(VynconfigStatus, SaysThatAMissingFileLeavesTheDefaults) {
  test::TempDir dir;
  std::ostringstream out;
  std::ostringstream err;
  // `dir.file` names a path in the temp dir; the test expects exit status 1 when that file is
  // absent.
  EXPECT_EQ(run_vynconfig({"--file", dir.file("config.ini"), "status"}, out, err), 1);
  // Only the first line of stderr is compared.
  EXPECT_EQ(err.str().substr(0, err.str().find('\n')),
            "vynconfig: " + dir.file("config.ini") +
                ": the file does not exist; the defaults are used (status port 9854)");
}

}  // namespace
}  // namespace vyn::tools
