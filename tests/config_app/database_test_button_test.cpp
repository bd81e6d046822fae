// "Test Database Connection": the form's current texts go to the test on a worker; the result
// comes back as a box, and the window stays safe to close meanwhile.
#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "config_app/detached_work.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

using service::DatabaseTestInput;
using service::DatabaseTestResult;

// A database test that waits until the test lets it finish.
class Gate {
 public:
  // The tester records its input and counts the call under the mutex. It then blocks until open()
  // has been called, so opening the gate before start lets every call return at once. It captures
  // this, so the Gate must outlive each call.
  app::DatabaseTester tester(std::optional<DatabaseTestResult> result) {
    return [this, result](const DatabaseTestInput& input) {
      std::unique_lock<std::mutex> lock(mutex_);
      input_ = input;
      ++calls_;
      // The predicate re-checks open_, so a spurious wakeup does not release the call.
      opened_.wait(lock, [this] { return open_; });
      return result;
    };
  }
  // The gate stays open once opened. It wakes every waiting call, and later calls pass straight
  // through.
  void open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int calls() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  DatabaseTestInput input() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return input_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int calls_ = 0;
  DatabaseTestInput input_;
};

// result is what the tester returns. std::nullopt yields the same refusal box as an ID that is no
// whole number. boxes lists the boxes the window is expected to show.
struct ResultCase {
  const char* name;
  std::optional<DatabaseTestResult> result;
  std::vector<ShownBox> boxes;
};

class DatabaseTestResultBox : public WindowFixture, public testing::WithParamInterface<ResultCase> {
 protected:
  // Waits for work the window detached, so that none of it is still running when the fixture is
  // torn down.
  void TearDown() override { app::wait_for_detached_work(); }
};

TEST_P(DatabaseTestResultBox, ShowsTheOutcome) {
  Gate gate;
  gate.open();
  start(gate.tester(GetParam().result));
  QPushButton* test = button("test_database_connection");

  // The button is disabled while the test runs. Its re-enabling marks the end, after the box is
  // shown.
  test->click();
  ASSERT_TRUE(wait_until([test] { return test->isEnabled(); }));

  EXPECT_EQ(boxes_.shown(), GetParam().boxes);
  EXPECT_EQ(gate.calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Results, DatabaseTestResultBox,
    testing::Values(ResultCase{"Connected",
                               DatabaseTestResult::connected,
                               {{"information", "Database Connection",
                                 "Successfully connected to the database!", ""}}},
                    ResultCase{"UnableToConnect",
                               DatabaseTestResult::unable_to_connect,
                               {{"error", "Database Connection",
                                 "Unable to connect to the database", ""}}},
                    ResultCase{"StatementFailed",
                               DatabaseTestResult::statement_failed,
                               {{"error", "Database Connection",
                                 "Connected to the database, but the test query failed:\n"
                                 "SELECT TOP 1 ID FROM Products",
                                 ""}}},
                    ResultCase{"NothingAttempted",
                               std::nullopt,
                               {{"error", "Database Connection",
                                 "Agent ID is not a whole number: the test was not run.", ""}}}),
    CaseName());

class DatabaseTestButton : public WindowFixture {
 protected:
  void TearDown() override { app::wait_for_detached_work(); }
};

TEST_F(DatabaseTestButton, TestsTheTextsAsTypedWhileTheButtonWaits) {
  Gate gate;
  start(gate.tester(DatabaseTestResult::connected));
  // The ID is sent as typed, spaces and all, and the host carries the typed suffix. name has no
  // field and comes from the settings file.
  entry("id")->setText(QStringLiteral(" 7 "));
  QTest::keyClicks(entry("db_host"), QStringLiteral(".new"));
  QPushButton* test = button("test_database_connection");

  test->click();
  // While the gate is closed, the button stays disabled and the window shows a busy cursor.
  EXPECT_FALSE(test->isEnabled());
  EXPECT_EQ(master()->cursor().shape(), Qt::BusyCursor);
  // Opening only after the worker has entered the tester proves that the busy state held during
  // the call.
  ASSERT_TRUE(wait_until([&gate] { return gate.calls() == 1; }));
  gate.open();
  ASSERT_TRUE(wait_until([test] { return test->isEnabled(); }));

  EXPECT_EQ(master()->cursor().shape(), Qt::ArrowCursor);
  const DatabaseTestInput input = gate.input();
  EXPECT_EQ(input.agent_id, " 7 ");
  EXPECT_EQ(input.name, "Store");
  EXPECT_EQ(input.host, "sql01.new");
  EXPECT_EQ(input.user, "vyn_agent");
  EXPECT_EQ(input.password, "db-secret");
  EXPECT_EQ(input.database, "Retail");
  EXPECT_EQ(boxes_.shown().size(), 1u);
}

TEST_F(DatabaseTestButton, AnIdThatIsNoWholeNumberAttemptsNothing) {
  Gate gate;
  gate.open();
  start(gate.tester(DatabaseTestResult::connected));
  // Each of the three IDs is refused before any worker starts. The button is never disabled, and
  // each click shows one refusal box.
  for (const char* id : {"", "4x", "4.2"}) {
    entry("id")->setText(QString::fromLatin1(id));
    button("test_database_connection")->click();
    EXPECT_TRUE(button("test_database_connection")->isEnabled()) << id;
  }
  // Draining detached work and pending events ensures that a stray call or late box would be
  // counted.
  app::wait_for_detached_work();
  QCoreApplication::processEvents();
  EXPECT_EQ(gate.calls(), 0);
  const ShownBox refusal{"error", "Database Connection",
                         "Agent ID is not a whole number: the test was not run.", ""};
  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>(3, refusal));
}

TEST_F(DatabaseTestButton, ClosingTheWindowWhileATestRunsIsSafe) {
  Gate gate;
  start(gate.tester(DatabaseTestResult::connected));
  button("test_database_connection")->click();
  ASSERT_TRUE(wait_until([&gate] { return gate.calls() == 1; }));

  // The window is destroyed while the worker is blocked. The result then arrives with no window,
  // so no box may be shown.
  app_.reset();  // the window and the form go while the worker still waits
  gate.open();
  app::wait_for_detached_work();
  QCoreApplication::processEvents();

  EXPECT_TRUE(boxes_.shown().empty());
}

}  // namespace
}  // namespace vyn::test
