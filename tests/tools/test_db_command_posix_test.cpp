// vynconfig test-db through the real unixODBC + FreeTDS stack against the TDS test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/tds_test_server_posix.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using test::TdsTestServer;

class TestDbCommand : public testing::Test {
 protected:
  // The private ODBC setup is made once for the whole suite, before any test connects.
  static void SetUpTestSuite() { test::use_private_odbc_setup(); }

  // Puts --file and the current settings_ in front, so a test that rewrites settings_ runs on the
  // new file; out_ and err_ keep what earlier runs in the same test wrote.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), {"--file", settings_});
    return run_vynconfig(words, out_, err_);
  }

  test::TempDir folder_;
  // Two agent sections with different databases and passwords; dbStore comes first, so it is the
  // one test-db takes by default.
  std::string settings_ =
      folder_.write("config.ini",
                    "[server]\nhost = example\n"
                    "[dbStore]\nid = 42\npassword = key\ndb_host = 127.0.0.1\ndb_database = Shop\n"
                    "db_user = agent\ndb_password = secret\n"
                    "[dbOther]\nid = 43\npassword = key\ndb_host = 127.0.0.1\ndb_database = Other\n"
                    "db_user = agent\ndb_password = other-secret\n");
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(TestDbCommand, ReportsSuccessWithTheFirstAgentSection) {
  TdsTestServer server({});
  test::route_database_connections_to(server.port());

  EXPECT_EQ(run({"test-db"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "Successfully connected to the database!\n");
  EXPECT_EQ(err_.str(), "");
  // The first event is the login, and its database, Shop, shows dbStore was used.
  EXPECT_EQ(server.events().at(0)["database"], "Shop");
  // "@agent" names the first agent section here too.
  EXPECT_EQ(run({"test-db", "--section", "@agent"}), 0) << err_.str();
  const auto logins = server.events();
  // Both runs logged in to Shop, so two events name it.
  EXPECT_EQ(std::count_if(logins.begin(), logins.end(),
                          [](const auto& event) { return event.value("database", "") == "Shop"; }),
            2);
}

TEST_F(TestDbCommand, ReportsTheDriversRefusalWithoutThePassword) {
  TdsTestServer::Options options;
  options.password = "something-else";
  // The server expects another password and echoes the one it got, so the output could leak it
  // unless the command hides it.
  options.echo_password = true;
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());

  EXPECT_EQ(run({"test-db"}), 1);
  EXPECT_EQ(out_.str(), "");
  // rfind at position 0 checks the message starts with the heading and the driver's bracketed
  // state code; the server's native error number follows in parentheses.
  EXPECT_EQ(err_.str().rfind("Unable to connect to the database\n[42000] ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find("(18456)"), std::string::npos) << err_.str();
  // The configured password never shows, although the server echoed it.
  EXPECT_EQ(err_.str().find("secret"), std::string::npos) << err_.str();
}

// A login made of a secret is a secret too: the driver's echo of it goes as well.
TEST_F(TestDbCommand, ReportsTheDriversRefusalWithoutAnySecret) {
  // db_user expands %(password)s, so the login becomes usr- followed by the agent's password and
  // holds a secret too.
  settings_ = folder_.write("config.ini",
                            "[dbStore]\nid = 42\npassword = Agt-Kq-0042\ndb_host = 127.0.0.1\n"
                            "db_database = Shop\ndb_user = usr-%(password)s\n"
                            "db_password = Db-Pw-77\n");
  TdsTestServer::Options options;
  options.password = "something-else";
  options.echo_password = true;
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());

  EXPECT_EQ(run({"test-db"}), 1);
  // Both the user name and the echoed password are replaced by eight asterisks.
  EXPECT_NE(err_.str().find("Login failed for user '********' with password '********'"),
            std::string::npos)
      << err_.str();
  // This fragment of the agent password could only appear through the expanded user name; its
  // absence shows the whole login was masked.
  EXPECT_EQ(err_.str().find("Kq-0"), std::string::npos) << err_.str();
}

TEST_F(TestDbCommand, NamedSectionIsTested) {
  TdsTestServer::Options options;
  // In empty mode the login works but the test statement returns no row, which still counts as
  // failure, status 1.
  options.mode = "empty";
  options.password = "other-secret";
  options.database = "Other";
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());

  EXPECT_EQ(run({"test-db", "--section", "dbOther"}), 1);
  EXPECT_EQ(err_.str(), "Unable to connect to the database\nthe test statement gave no row\n");
  // The login named Other, so --section dbOther chose that section's database.
  EXPECT_EQ(server.events().at(0)["database"], "Other");
}

TEST_F(TestDbCommand, StatementFailureIsReported) {
  TdsTestServer::Options options;
  options.mode = "error";
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());

  // In error mode the statement fails after the login: the message starts with the connected
  // heading followed by the bracketed state code.
  EXPECT_EQ(run({"test-db"}), 1);
  // The connection worked: the message says so, and names the statement's failure.
  EXPECT_EQ(
      err_.str().rfind("Connected to the database, but the test statement failed\n[42S02]", 0), 0U)
      << err_.str();
}

// Passwords that a connection string carries only quoted log in through test-db, and none of
// them shows; one that no login can carry is refused before anything connects, naming the key.
TEST_F(TestDbCommand, AwkwardPasswordsLogInOrAreRefusedByName) {
  struct Case {
    std::string password;
    bool logs_in;
  };
  // The limits show here: 128 characters log in while 129 and 1000 are refused, and among the
  // brace, semicolon and equals mixes only x};y is refused.
  const std::vector<Case> cases{
      {"a;b", true},
      {"a}b", true},
      {"Br}}ace9x}", true},
      {"{x", true},
      {"a=b", true},
      {"x;y{z", true},
      {std::string(128, 'p'), true},
      {"x};y", false},
      {std::string(129, 'p'), false},
      {std::string(1000, 'p'), false},
  };
  for (const Case& c : cases) {
    // In failure messages a long password is cut to twelve characters and "..." so the
    // 1000-character case stays readable.
    const std::string shown =
        c.password.size() > 12 ? c.password.substr(0, 12) + "..." : c.password;
    // Each case writes a fresh file with dbStore alone and starts a server that accepts exactly
    // this password.
    settings_ = folder_.write("config.ini",
                              "[dbStore]\nid = 42\npassword = key\ndb_host = 127.0.0.1\n"
                              "db_database = Shop\ndb_user = agent\ndb_password = " +
                                  c.password + "\n");
    TdsTestServer::Options options;
    options.password = c.password;
    TdsTestServer server(options);
    test::route_database_connections_to(server.port());
    // Both streams are cleared so each case's output is checked on its own.
    out_.str("");
    err_.str("");

    const int status = run({"test-db"});

    const std::string output = out_.str() + err_.str();
    if (c.logs_in) {
      EXPECT_EQ(status, 0) << shown << ": " << output;
      EXPECT_EQ(output, "Successfully connected to the database!\n");
    } else {
      EXPECT_EQ(status, 1) << shown;
      EXPECT_NE(output.find("'db_password'"), std::string::npos) << output;
      // No server event means the refusal came before any connection was attempted.
      EXPECT_TRUE(server.events().empty()) << shown;
    }
    // Whether it logs in or is refused, the password itself never appears in the output.
    EXPECT_EQ(output.find(c.password), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace vyn::tools
