// How a database test ends in the window: a box for every outcome, the driver's reason under
// "Show Details..." without any secret, and the button busy while the rest of the window works.
#include <QApplication>
#include <QTest>
#include <future>

#include "config_app/database_test_message.h"
#include "config_app/detached_work.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

using app::DatabaseTestOutcome;
using service::DatabaseTestInput;
using service::DatabaseTestResult;

class DatabaseTestOutcomeTest : public WindowFixture {
 protected:
  void TearDown() override { app::wait_for_detached_work(); }

  // The window active, with a test that connects once `released` is ready.
  void start_active_held(std::shared_future<void> released) {
    start([released](const DatabaseTestInput&) {
      released.wait();
      return std::optional<DatabaseTestOutcome>(DatabaseTestResult::connected);
    });
    QApplication::setActiveWindow(master());
    ASSERT_TRUE(QTest::qWaitForWindowActive(master()));
  }

  // Clicks the button and waits for the test to end.
  void run_test() {
    QPushButton* test = button("test_database_connection");
    test->click();
    ASSERT_TRUE(wait_until([test] { return test->isEnabled(); }));
  }
};

struct OutcomeCase {
  const char* name;
  DatabaseTestResult result;
  const char* diagnostic;
  ShownBox box;
};

class DatabaseTestOutcomeBox : public DatabaseTestOutcomeTest,
                               public testing::WithParamInterface<OutcomeCase> {};

// The reasons echo the file's keys ("agent-key", "db-secret"): neither may show.
TEST_P(DatabaseTestOutcomeBox, SaysWhatHappenedAndWhy) {
  const OutcomeCase& given = GetParam();
  start([&given](const DatabaseTestInput&) {
    return std::optional<DatabaseTestOutcome>(DatabaseTestOutcome(given.result, given.diagnostic));
  });
  run_test();
  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{given.box});
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, DatabaseTestOutcomeBox,
    testing::Values(
        OutcomeCase{
            "Connected",
            DatabaseTestResult::connected,
            "",
            {"information", "Database Connection", "Successfully connected to the database!", ""}},
        OutcomeCase{"UnknownHost",
                    DatabaseTestResult::unable_to_connect,
                    "[08001] Unknown host machine name (server sql01, password db-secret)\n",
                    {"error", "Database Connection", "Unable to connect to the database",
                     "[08001] Unknown host machine name (server sql01, password ********)"}},
        OutcomeCase{"NoRow",
                    DatabaseTestResult::unable_to_connect,
                    "the test statement gave no row",
                    {"error", "Database Connection", "Unable to connect to the database",
                     "the test statement gave no row"}},
        OutcomeCase{"QueryFailed",
                    DatabaseTestResult::statement_failed,
                    "[42S02] Invalid object name 'Products'; key agent-key",
                    {"error", "Database Connection",
                     "Connected to the database, but the test query failed:\n"
                     "SELECT TOP 1 ID FROM Products",
                     "[42S02] Invalid object name 'Products'; key ********"}},
        OutcomeCase{"QueryTimedOut",
                    DatabaseTestResult::statement_failed,
                    "[HYT00] Timeout expired",
                    {"error", "Database Connection",
                     "Connected to the database, but the test query failed:\n"
                     "SELECT TOP 1 ID FROM Products",
                     "[HYT00] Timeout expired"}}),
    CaseName());

// The form's values are what the test used: a password typed and not saved is scrubbed too.
TEST_F(DatabaseTestOutcomeTest, AnUnsavedPasswordIsScrubbedFromTheReason) {
  start([](const DatabaseTestInput& input) {
    return std::optional<DatabaseTestOutcome>(DatabaseTestOutcome(
        DatabaseTestResult::unable_to_connect, "Login failed for 'vyn_agent' / " + input.password));
  });
  entry("db_password")->setText(QStringLiteral("typed-not-saved"));
  run_test();
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].details, "Login failed for 'vyn_agent' / ********");
}

TEST_F(DatabaseTestOutcomeTest, ATesterThatThrowsEndsWithTheErrorAndItsReason) {
  start([](const DatabaseTestInput&) -> std::optional<DatabaseTestOutcome> {
    throw std::runtime_error("the driver manager is missing");
  });
  run_test();
  EXPECT_EQ(boxes_.shown(), (std::vector<ShownBox>{{"error", "Database Connection",
                                                    "Unable to connect to the database",
                                                    "the driver manager is missing"}}));
}

// While the driver waits, the button says so and takes no second click; the fields still edit,
// and the focus comes back to the button when the test ends.
TEST_F(DatabaseTestOutcomeTest, TheButtonIsBusyAndTheWindowStaysUsable) {
  std::promise<void> release;
  start_active_held(release.get_future().share());
  QPushButton* test = button("test_database_connection");
  const QSize size = test->size();
  test->setFocus();
  QTest::keyClick(test, Qt::Key_Space);

  EXPECT_FALSE(test->isEnabled());
  EXPECT_EQ(test->text(), QStringLiteral("Testing..."));
  QTest::qWait(20);  // a layout pass
  EXPECT_EQ(test->size(), size);
  QTest::keyClicks(entry("db_host"), QStringLiteral(".lan"));
  EXPECT_EQ(entry("db_host")->text(), QStringLiteral("sql01.lan"));
  release.set_value();
  ASSERT_TRUE(wait_until([test] { return test->isEnabled(); }));
  EXPECT_EQ(test->text().remove(QLatin1Char('&')), QStringLiteral("Test Database Connection"));
  EXPECT_EQ(boxes_.shown().size(), 1U);
}

// The user moved on meanwhile: the focus stays where the user put it.
TEST_F(DatabaseTestOutcomeTest, TheFocusComesBackOnlyWhereTheUserLeftIt) {
  for (const bool moved_on : {false, true}) {
    SCOPED_TRACE(moved_on ? "moved on" : "stayed");
    std::promise<void> release;
    start_active_held(release.get_future().share());
    QPushButton* test = button("test_database_connection");
    test->setFocus();
    QTest::keyClick(test, Qt::Key_Return);
    ASSERT_FALSE(test->isEnabled());
    if (moved_on) entry("db_user")->setFocus();
    release.set_value();
    ASSERT_TRUE(wait_until([test] { return test->isEnabled(); }));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, moved_on ? static_cast<QWidget*>(entry("db_user")) : test);
    app::wait_for_detached_work();
    app_.reset();
  }
}

}  // namespace
}  // namespace vyn::test
