// The database test through the real unixODBC + FreeTDS stack against the TDS test server.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "service/database_connections.h"
#include "service/database_test.h"
#include "service/db_logger.h"
#include "support/case_name.h"
#include "support/tds_test_server_posix.h"

namespace vyn::service {
namespace {

using test::TdsTestServer;

// Collects what db_manager writes, one line per warning.
class CapturedLog {
 public:
  // The pattern "%l %v" writes the level name, a space and the message, so each warning line
  // begins with "warning ".
  CapturedLog()
      : capture_(std::make_shared<spdlog::logger>(
            "capture", std::make_shared<spdlog::sinks::ostream_sink_st>(text_))) {
    capture_->set_pattern("%l %v");
  }
  std::string text() const { return text_.str(); }
  // Counts newline characters, since each logged message ends with one.
  std::size_t lines() const {
    const std::string all = text();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> capture_;
  // Members are built in declaration order, so scope_ is made from a capture_ that already exists;
  // it is destroyed first, restoring the previous logger while capture_ still lives.
  ScopedDbLogger scope_{capture_};
};

class DatabaseStack : public testing::Test {
 protected:
  // Runs once, before any test of the suite or its parameterised subclasses.
  static void SetUpTestSuite() { test::use_private_odbc_setup(); }
};

DatabaseTestInput form(const std::string& password = "secret",
                       const std::string& database = "Shop") {
  // The id is wrapped in blanks to show that " 42 " is accepted as agent id 42.
  return {" 42 ", "Store", "127.0.0.1", "agent", password, database};
}

struct OutcomeCase {
  const char* name;
  const char* mode;  // the server's behaviour; "none" for a closed port
  DatabaseTestInput input;
  DatabaseTestResult result;
  std::vector<std::string> warning;  // what the one warning holds; empty: no warning
  std::vector<std::string> diagnostic;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class DatabaseOutcome : public DatabaseStack, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(DatabaseOutcome, ReportsWhatTheServerDid) {
  const OutcomeCase& c = GetParam();
  // With mode "none" no server starts, and connections go to an unused port, so the connect is
  // refused.
  std::unique_ptr<TdsTestServer> server;
  if (std::string(c.mode) != "none") {
    TdsTestServer::Options options;
    options.mode = c.mode;
    server = std::make_unique<TdsTestServer>(options);
  }
  test::route_database_connections_to(server ? server->port() : test::unused_port());
  CapturedLog log;

  const auto report = run_database_test(c.input);

  // ASSERT stops the test before report is dereferenced below when no report came back.
  ASSERT_TRUE(report);
  EXPECT_EQ(report->result, c.result) << report->diagnostic;
  for (const std::string& part : c.diagnostic)
    EXPECT_NE(report->diagnostic.find(part), std::string::npos)
        << part << " in " << report->diagnostic;
  if (c.warning.empty()) {
    EXPECT_EQ(log.text(), "");
  } else {
    EXPECT_EQ(log.lines(), 1u) << log.text();
    // rfind with position 0 is a prefix test: the single line must start with the level and the
    // connect-error text.
    EXPECT_EQ(log.text().rfind("warning Error connecting to db ", 0), 0u) << log.text();
    for (const std::string& part : c.warning)
      EXPECT_NE(log.text().find(part), std::string::npos) << part << " in " << log.text();
  }
  // Whatever the outcome, neither the log nor the diagnostic may contain the password that was
  // typed.
  EXPECT_EQ(log.text().find(c.input.password), std::string::npos);
  EXPECT_EQ(report->diagnostic.find(c.input.password), std::string::npos);
  // Only a server that saw a connection has a disconnect to wait for; with no server, or no
  // events, this check is skipped.
  if (server && !server->events().empty()) {
    // The connection is gone whatever happened.
    EXPECT_TRUE(server->wait_for("disconnect", std::chrono::seconds(10)));
  }
}

// An empty table fails to connect with a "no row" diagnostic and no warning, and a failing query
// is statement_failed with no warning. A wrong password, an unknown database and a closed port
// each log exactly one warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseOutcome,
    testing::Values(
        OutcomeCase{"row", "row", form(), DatabaseTestResult::connected, {}, {}},
        OutcomeCase{
            "empty_table", "empty", form(), DatabaseTestResult::unable_to_connect, {}, {"no row"}},
        OutcomeCase{"query_error",
                    "error",
                    form(),
                    DatabaseTestResult::statement_failed,
                    {},
                    {"[42S02]", "Invalid object name 'Products'.", "(208)"}},
        OutcomeCase{"wrong_password",
                    "row",
                    form("not-the-secret"),
                    DatabaseTestResult::unable_to_connect,
                    {"[42000]", "Login failed for user 'agent'.", "(18456)", "[08001]"},
                    {"(18456)"}},
        OutcomeCase{"unknown_database",
                    "row",
                    form("secret", "Nowhere"),
                    DatabaseTestResult::unable_to_connect,
                    {"Cannot open database \"Nowhere\" requested by the login.", "(4060)"},
                    {"(4060)"}},
        OutcomeCase{"closed_port",
                    "none",
                    form(),
                    DatabaseTestResult::unable_to_connect,
                    {"[08S01]", "(20009)", "[08001]"},
                    {"[08001]"}}),
    test::CaseName());

TEST_F(DatabaseStack, RunsTheTestStatementWithTheFormsValuesAndAnswersTheCancel) {
  // Default options make the server answer the test statement with a row, as in the "row" case.
  TdsTestServer server({});
  test::route_database_connections_to(server.port());

  ASSERT_EQ(test_database_connection(form()), DatabaseTestResult::connected);

  // The event list is complete only after the disconnect, so the test waits for it before reading.
  ASSERT_TRUE(server.wait_for("disconnect", std::chrono::seconds(10)));
  const auto& events = server.events();
  // At least a login, a batch and the disconnect are expected.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0]["event"], "login");
  EXPECT_EQ(events[0]["user"], "agent");
  EXPECT_EQ(events[0]["password"], "secret");
  EXPECT_EQ(events[0]["database"], "Shop");
  EXPECT_EQ(events[0]["server"], "127.0.0.1");
  EXPECT_EQ(events[1]["event"], "batch");
  EXPECT_EQ(events[1]["sql"], "SELECT TOP 1 ID FROM Products");
  // The program sets the TDS version itself, so a silent server cannot make FreeTDS fall back.
  ASSERT_NE(std::getenv("TDSVER"), nullptr);
  EXPECT_STREQ(std::getenv("TDSVER"), "7.4");
}

// Awkward values reach the server as typed: every attribute ends with ';', and values go in
// braces only where FreeTDS needs them, which it reads verbatim.
struct ValueCase {
  const char* name;
  std::string password;
  std::string database;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class DatabaseValues : public DatabaseStack, public testing::WithParamInterface<ValueCase> {};

TEST_P(DatabaseValues, ReachTheServerIntact) {
  TdsTestServer::Options options;
  // The server accepts only these exact values, so the login succeeds only if they arrive
  // unchanged.
  options.password = GetParam().password;
  options.database = GetParam().database;
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());
  CapturedLog log;

  const auto result = test_database_connection(form(options.password, options.database));

  const auto& events = server.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["password"], options.password);
  EXPECT_EQ(events[0]["database"], options.database);
  EXPECT_EQ(result, DatabaseTestResult::connected);
  // A successful connection logs nothing.
  EXPECT_EQ(log.text(), "");
}

// Cases include semicolons, '=' signs, braces in every position, blanks at either end, non-ASCII
// text, and a login of 128 characters that ends in '}'.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseValues,
    testing::Values(
        ValueCase{"plain", "secret", "Shop"}, ValueCase{"inner_blanks", "two words", "My Shop"},
        ValueCase{"equals_signs", "a=b=c", "x=y"},
        ValueCase{"semicolon_in_database", "secret", "Shop;Old"},
        ValueCase{"end_blanks_in_database", "secret", " Shop "},
        ValueCase{"semicolon", "a;b", "Shop"}, ValueCase{"closing_brace", "a}b", "Shop"},
        ValueCase{"closing_braces_at_the_end", "Br}}ace9x}", "Shop"},
        ValueCase{"opening_brace_first", "{x", "Shop"}, ValueCase{"braces_inside", "x{y}z", "Shop"},
        ValueCase{"semicolon_and_opening_brace", "x;y{z", "Shop"},
        ValueCase{"leading_blank", " lead", "Shop"}, ValueCase{"trailing_blank", "trail ", "Shop"},
        ValueCase{"longest_login", std::string(127, 'p') + "}", "Shop"},
        ValueCase{"non_ascii", "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC",
                  "B\xC3\xBC"
                  "cher"}),
    test::CaseName());

// What no login can carry is refused before anything connects, naming the key, never the value.
class RefusedValue : public DatabaseStack, public testing::WithParamInterface<ValueCase> {};

TEST_P(RefusedValue, NamesTheKeyAndConnectsNowhere) {
  TdsTestServer::Options options;
  options.password = GetParam().password;
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());
  CapturedLog log;

  const auto report = run_database_test(form(options.password));

  ASSERT_TRUE(report);
  // A refused value still yields a report, with the result unable_to_connect and a diagnostic
  // naming 'db_password'.
  EXPECT_EQ(report->result, DatabaseTestResult::unable_to_connect);
  EXPECT_NE(report->diagnostic.find("'db_password'"), std::string::npos) << report->diagnostic;
  EXPECT_EQ(report->diagnostic.find(options.password), std::string::npos) << report->diagnostic;
  EXPECT_EQ(log.text().find(options.password), std::string::npos) << log.text();
  // Waiting 200 ms for a login that must not come shows that nothing reached the server.
  EXPECT_FALSE(server.wait_for("login", std::chrono::milliseconds(200)));
}

// The first two are refused because they need braces while holding '}'; the last two exceed 128
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedValue,
                         testing::Values(
                             // Braces needed, and a '}' that FreeTDS would not read back.
                             ValueCase{"brace_and_semicolon", "x};y", ""},
                             ValueCase{"braced_all_through", "{x}", ""},
                             ValueCase{"longer_than_a_login", std::string(129, 'p'), ""},
                             ValueCase{"far_longer", std::string(1000, 'p'), ""}),
                         test::CaseName());

struct EchoedPasswordCase {
  const char* name;
  const char* password;
};

class EchoedPassword : public DatabaseStack,
                       public testing::WithParamInterface<EchoedPasswordCase> {};

TEST_P(EchoedPassword, IsMaskedInTheWarningAndTheDiagnostic) {
  TdsTestServer::Options options;
  // The server puts the received password into its error text, so the masking has to catch it
  // there.
  options.echo_password = true;
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());
  CapturedLog log;

  const auto report = run_database_test(form(GetParam().password));

  ASSERT_TRUE(report);
  EXPECT_EQ(report->result, DatabaseTestResult::unable_to_connect);
  EXPECT_EQ(log.lines(), 1u);
  // The exact quoted form that must not appear; the mask is always eight asterisks, even for the
  // one-character "x".
  const std::string shown = std::string("password '") + GetParam().password + "'";
  EXPECT_NE(log.text().find("with password '********'"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find(shown), std::string::npos) << log.text();
  EXPECT_NE(report->diagnostic.find("with password '********'"), std::string::npos)
      << report->diagnostic;
  EXPECT_EQ(report->diagnostic.find(shown), std::string::npos) << report->diagnostic;
}

INSTANTIATE_TEST_SUITE_P(Lengths, EchoedPassword,
                         testing::Values(EchoedPasswordCase{"One", "x"},
                                         EchoedPasswordCase{"Two", "pw"},
                                         EchoedPasswordCase{"Three", "pwd"},
                                         EchoedPasswordCase{"Long", "wrong-password"},
                                         EchoedPasswordCase{"Braces", "Br}ace9x}"}),
                         test::CaseName());

TEST_F(DatabaseStack, QueryTimeoutEndsAStatementTheServerNeverAnswers) {
  TdsTestServer::Options options;
  // In stall mode the server logs in but never answers a statement.
  options.mode = "stall";
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());
  const DatabaseConnections connections(
      {{1, DbConfig{"", "127.0.0.1", "agent", "secret", "Shop"}}});
  auto connection = connections.get_connection(1);
  ASSERT_TRUE(connection);

  try {
    // A one-second query timeout turns the stalled statement into a DatabaseError carrying
    // SQLSTATE HYT00.
    connection->fetch_one_row(database_test_statement, std::chrono::seconds(1));
    FAIL() << "the statement did not time out";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("[HYT00]"), std::string::npos) << error.what();
  }
  // The connection is closed explicitly, and the disconnect is awaited so the server is not torn
  // down mid-session.
  connection->close();
  EXPECT_TRUE(server.wait_for("disconnect", std::chrono::seconds(10)));
}

// A server that accepts and never answers costs the login timeout, not more.
TEST_F(DatabaseStack, SilentServerEndsAtTheLoginTimeout) {
  TdsTestServer::Options options;
  options.mode = "silent";
  TdsTestServer server(options);
  test::route_database_connections_to(server.port());
  CapturedLog log;

  const auto start = std::chrono::steady_clock::now();
  const auto result = test_database_connection(form());
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result, DatabaseTestResult::unable_to_connect);
  // The window from 9 to 30 seconds checks that the call ended at a timeout, neither at once nor
  // after hanging much longer.
  EXPECT_GE(elapsed, std::chrono::seconds(9));
  EXPECT_LT(elapsed, std::chrono::seconds(30));
  EXPECT_EQ(log.lines(), 1u);
  EXPECT_NE(log.text().find("[HYT00]"), std::string::npos) << log.text();
}

// unixODBC reads its driver list once per process, so this case runs in a fresh one, where
// nobody has configured db_manager: the warning goes to stderr as its bare text.
TEST_F(DatabaseStack, DriverNotInstalledGivesNoConnectionAndOneBareWarning) {
  // The threadsafe style runs the death test in a newly executed copy of the test binary, giving
  // the fresh process the comment above needs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only on unable_to_connect, and its stderr must be exactly one line: the bare
  // warning with no level prefix.
  EXPECT_EXIT(
      {
        // A driver list that does not exist registers no driver at all.
        ::setenv("ODBCSYSINI", "/nonexistent/vyn-odbc", 1);
        const auto result = test_database_connection(form());
        std::exit(result == DatabaseTestResult::unable_to_connect ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "^Error connecting to db \\[01000\\] \\[unixODBC\\]\\[Driver Manager\\]Can't open lib "
      "'SQL Server' : file not found \\(0\\)\n$");
}

}  // namespace
}  // namespace vyn::service
