// Every command's --json result, done or failed, against real peers: the status server (Python),
// the TDS test server and simulated services. A script reads each result as one JSON object on
// one line that names the file it is about.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "peers/python_peer_posix.h"
#include "platform/simulated/service_manager.h"
#include "support/replace_all.h"
#include "support/tds_test_server_posix.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

// One command line, its expected exit status and the file its JSON result must name, which is not
// config.ini when the command is about another file.
struct JsonCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" is the folder of config.ini
  int status;
  std::string path;  // the file the result names
};

// gtest uses this to print a parameter, so failure messages show the case's name instead of its
// raw bytes.
void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }

class JsonResults : public testing::TestWithParam<JsonCase> {
 protected:
  static void SetUpTestSuite() { test::use_private_odbc_setup(); }

  // Each test gets fresh peers and files: a simulated agent service, database connections sent to
  // the TDS server, a complete config.ini, and bad.ini with the wrong key and a broken line.
  JsonResults() {
    ::setenv(platform::services_dir_variable, services_.path().c_str(), 1);
    services_.write(
        "agent.service",
        "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = /bin/true\nstart_type = 3\n");
    test::route_database_connections_to(database_.port());
    const std::string agent =
        "[dbStore]\nid = 42\npassword = key\ndb_host = 127.0.0.1\ndb_database = Shop\n"
        "db_user = agent\ndb_password = secret\n";
    dir_.write("config.ini", "[DEFAULT]\nstatus_port = " + std::to_string(status_.port()) +
                                 "\nstatus_authkey = secret\n" + agent);
    // bad.ini fails check on its broken line and status on the wrong key.
    dir_.write("bad.ini", "[DEFAULT]\nstatus_port = " + std::to_string(status_.port()) +
                              "\nstatus_authkey = wrong\nthis line is broken\n" + agent);
    // The id "x" is not a whole number, so apply --check fails with status 1.
    dir_.write("values.json", R"({"@agent": {"db_host": "127.0.0.1", "id": "x"}})");
    // An empty file already at this path makes bundle refuse to write over it.
    dir_.write("exists.zip", "");
  }
  ~JsonResults() override { ::unsetenv(platform::services_dir_variable); }

  std::string with_dir(const std::string& text) const {
    return test::replace_all(text, "{dir}", dir_.path().string());
  }

  test::TempDir dir_;
  test::TempDir services_;
  test::PythonPeer status_{"/usr/bin/python3", {}};
  test::TdsTestServer database_{{}};
};

TEST_P(JsonResults, AreOneObjectOnOneLineNamingTheFile) {
  const JsonCase& c = GetParam();
  // --file and --json come first; a case that gives --file again expects the later one to win, as
  // the path check shows.
  std::vector<std::string> args{"--file", with_dir("{dir}/config.ini"), "--json"};
  for (const std::string& arg : c.args) args.push_back(with_dir(arg));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_vynconfig(args, out, err), c.status) << err.str();
  const std::string text = out.str();
  ASSERT_FALSE(text.empty()) << err.str();
  // The only newline is the last character, so the result is one line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  const auto result = nlohmann::json::parse(text);
  ASSERT_TRUE(result.is_object()) << text;
  EXPECT_EQ(result.value("path", ""), with_dir(c.path)) << text;
  if (c.status == 0) {
    EXPECT_FALSE(result.contains("failed")) << text;
  } else {
    // A failed result carries failed: true and a non-empty msg; a successful one has no failed key
    // at all.
    EXPECT_EQ(result.value("failed", false), true) << text;
    EXPECT_FALSE(result.value("msg", "").empty()) << text;
  }
  // The status key and the database password are both "secret", so no JSON string may end in that
  // word.
  EXPECT_EQ(text.find("secret\""), std::string::npos) << text;
}

const std::string settings = "{dir}/config.ini";

// The name generator makes each instance's name the case's name, such as Check or BundleOverAFile.
INSTANTIATE_TEST_SUITE_P(
    Commands, JsonResults,
    testing::Values(
        JsonCase{"Check", {"check"}, 0, settings},
        JsonCase{"CheckFindsProblems", {"--file", "{dir}/bad.ini", "check"}, 1, "{dir}/bad.ini"},
        JsonCase{"Get", {"get", "@agent", "db_host"}, 0, settings},
        JsonCase{"GetAMissingKey", {"get", "dbStore", "nothing"}, 1, settings},
        JsonCase{"Set", {"set", "dbStore", "db_user", "agent"}, 0, settings},
        JsonCase{"SetARefusedValue", {"set", "dbStore", "id", "x"}, 1, settings},
        JsonCase{"Apply", {"apply", "{dir}/values.json", "--check"}, 1, settings},
        JsonCase{"ApplyAMissingFile", {"apply", "{dir}/none.json"}, 1, "{dir}/none.json"},
        JsonCase{"Unset", {"unset", "dbStore", "note"}, 0, settings},
        JsonCase{"UnsetARequiredKey", {"unset", "dbStore", "db_host"}, 1, settings},
        JsonCase{"Dump", {"dump"}, 0, settings},
        JsonCase{"DumpAMissingFile", {"--file", "{dir}/none.ini", "dump"}, 1, "{dir}/none.ini"},
        JsonCase{"Status", {"status"}, 0, settings},
        JsonCase{"StatusRefused", {"--file", "{dir}/bad.ini", "status"}, 1, "{dir}/bad.ini"},
        JsonCase{"TestDb", {"test-db"}, 0, settings},
        JsonCase{"TestDbOfAMissingSection", {"test-db", "--section", "dbNone"}, 1, settings},
        JsonCase{"ServiceStatus", {"service", "status", "VYNAgent"}, 0, settings},
        JsonCase{"ServiceNotInstalled", {"service", "start", "monitor"}, 1, settings},
        JsonCase{"ServiceStartup", {"service", "startup", "agent"}, 0, settings},
        JsonCase{"Bundle", {"bundle", "{dir}/new.zip"}, 0, "{dir}/new.zip"},
        JsonCase{"BundleOverAFile", {"bundle", "{dir}/exists.zip"}, 1, "{dir}/exists.zip"},
        JsonCase{"AWrongCommandLine", {"status", "--diff"}, 2, settings}),
    [](const testing::TestParamInfo<JsonCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vyn::tools
