// "Save", "Exit" and the title bar's close control.
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "config_app/service_panel.h"
#include "platform/text_codec.h"
#include "service/settings_file.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

// Compared whole against what the scripted boxes record, so any change to this wording or to its
// empty details fails every save test that expects the restart question.
const ShownBox restart_question{
    "question", "Save", "Changes saved\nWould you like to restart the 'VYN Agent' service?", ""};
// Asked by both Exit and the title bar's close control, and only while changes are pending; each
// Closing case expects exactly this one box or none.
const ShownBox exit_question{"question", "Exit",
                             "There are unsaved changes, are you sure you want to exit?", ""};

class SaveTest : public WindowFixture {};

TEST_F(SaveTest, WritesThePendingChangesAndAsksToRestart) {
  start();
  // keyClicks appends to the shown "sql01", so the pending value becomes "sql01.lan".
  QTest::keyClicks(entry("db_host"), QStringLiteral(".lan"));
  QSignalSpy restarts(app_->window().service_view(), &app::ServiceManagement::restarting);
  // Scripts "No" to the restart question, so no restart signal may follow.
  boxes_.answer_next(false);

  button("save")->click();

  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{restart_question});
  // A successful save leaves no pending changes; this is also what lets Exit close without asking
  // afterwards.
  EXPECT_TRUE(changes().empty());
  // The rewritten file keeps CRLF line breaks, as sample_settings has them.
  EXPECT_NE(settings_text().find("db_host = sql01.lan\r\n"), std::string::npos) << settings_text();
  EXPECT_EQ(restarts.count(), 0);
  // The field goes on showing what was saved.
  EXPECT_EQ(entry("db_host")->text(), QStringLiteral("sql01.lan"));
}

TEST_F(SaveTest, YesRestartsTheAgentAndThenTheMonitor) {
  start();
  QSignalSpy restarts(app_->window().service_view(), &app::ServiceManagement::restarting);
  // "Yes" starts the restarts, which arrive after the click returns; the test therefore waits for
  // both signals.
  boxes_.answer_next(true);

  button("save")->click();  // nothing pending: the file is still rewritten and the question asked

  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{restart_question});
  ASSERT_TRUE(wait_until([&] { return restarts.count() == 2; }));
  // The agent is restarted first and the monitor second; each signal's first argument names the
  // role.
  EXPECT_EQ(restarts.at(0).at(0).toString(), QStringLiteral("agent"));
  EXPECT_EQ(restarts.at(1).at(0).toString(), QStringLiteral("monitor"));
  // The untouched id still being there shows the rewrite kept the existing keys.
  EXPECT_NE(settings_text().find("[dbStore]\r\nid = 42\r\n"), std::string::npos);
}

// What `vynconfig set` refuses, the window's save refuses before writing, naming the field by
// its label; the file and the pending change stay.
TEST_F(SaveTest, RefusesWhatSetRefusesNamingTheFieldByItsLabel) {
  struct Case {
    const char* field;
    QString typed;
    const char* details;
    bool narrow_code_page_only;  // a code page that cannot hold every character
  };
  const std::vector<Case> cases{
      {"id", QStringLiteral("4x2"), "Agent ID must be a whole number (", false},
      {"id", QStringLiteral("4 2"), "Agent ID must be a whole number (", false},
      {"db_host", QStringLiteral("%(nothing)s"), "Database Host cannot be used: it refers to a key",
       false},
      {"db_password", QStringLiteral("********"),
       "Database Password is ********, the mask shown in place of a secret", false},
      {"db_host", QString::fromUtf8("sql\u2603"), "Database Host holds a character that code page",
       true},
  };
  for (const Case& c : cases) {
    // 65001 is the UTF-8 code page, which holds every character, so a case meant only for a
    // narrower code page is skipped there.
    if (c.narrow_code_page_only && platform::system_code_page() == 65001) continue;
    // start() replaces config_ before app_, so without this reset the old Application would
    // outlive the Config it refers to.
    app_.reset();  // the window goes before the settings it reads
    start();
    // Drops boxes from the previous case, so the count below checks only this save.
    boxes_.clear();
    const std::string before = settings_text();
    entry(c.field)->setText(c.typed);
    button("save")->click();
    ASSERT_EQ(boxes_.shown().size(), 1U) << c.field;
    const ShownBox& box = boxes_.shown().front();
    EXPECT_EQ(box.title, "Save");
    EXPECT_EQ(box.text, "Error saving changes.");
    // rfind with position 0 is a starts-with check: the details must begin with the case's text,
    // and what follows is left open.
    EXPECT_EQ(box.details.rfind(c.details, 0), 0U) << box.details;
    // The details must never echo the stored database password that sample_settings sets.
    EXPECT_EQ(box.details.find("db-secret"), std::string::npos) << box.details;
    // setText replaced the field whole, so the pending change is exactly the typed text, kept
    // through the refusal.
    EXPECT_EQ(changes(), (Changes{{c.field, c.typed.toStdString()}}));
    EXPECT_EQ(settings_text(), before);
  }
}

TEST_F(SaveTest, AFailedSaveShowsTheErrorAndKeepsTheChanges) {
  start();
  // Typed after "sql01", this makes the pending value "sql01%".
  QTest::keyClicks(entry("db_host"), QStringLiteral("%"));  // a lone '%' is refused
  const std::string before = settings_text();

  button("save")->click();

  ASSERT_EQ(boxes_.shown().size(), 1u);
  const ShownBox& box = boxes_.shown().front();
  EXPECT_EQ(box.kind, "error");
  EXPECT_EQ(box.title, "Save");
  EXPECT_EQ(box.text, "Error saving changes.");
  EXPECT_NE(box.details.find("Database Host"), std::string::npos) << box.details;
  EXPECT_EQ(changes(), (Changes{{"db_host", "sql01%"}}));
  EXPECT_EQ(settings_text(), before);

  // Corrected in the field, the same changes save.
  QTest::keyClicks(entry("db_host"), QStringLiteral("%"));
  boxes_.clear();
  boxes_.answer_next(false);
  button("save")->click();
  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{restart_question});
  EXPECT_NE(settings_text().find("db_host = sql01%%\r\n"), std::string::npos);
}

// `text` with its one `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // Only the first occurrence is replaced; a missing `from` is recorded as a test failure and the
  // text comes back unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// After the window read the file, another program rotated the database password (as `vynconfig
// set` does), and someone added a section and changed a DEFAULT key by hand.
TEST_F(SaveTest, KeepsWhatWasChangedElsewhereAndShowsIt) {
  start();
  QTest::keyClicks(entry("db_user"), QStringLiteral("2"));
  // A second Config on the same file writes through update_settings_file after the window has read
  // it, as another program would.
  service::Config other(service::ConfigLocation::for_file(settings_file_));
  service::update_settings_file(other, [](service::IniDocument& document) {
    document.set("dbStore", "db_password", "rotated-secret");
  });
  // The hand edit: replaced() changes the DEFAULT key, and a new section is appended to the end.
  dir_.write("config.ini", replaced(settings_text(), "status_port = 9854", "status_port = 9999") +
                               "[dbOther]\r\nid = 7\r\n");
  boxes_.answer_next(false);

  button("save")->click();

  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{restart_question});
  const std::string saved = settings_text();
  // The saved file must hold the outside edits and the window's own change together; "vyn_agent2"
  // is "vyn_agent" with the typed "2".
  for (const char* line : {"status_port = 9999\r\n", "db_user = vyn_agent2\r\n",
                           "db_password = rotated-secret\r\n", "[dbOther]\r\nid = 7\r\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  }
  // The fields are refreshed from the merged file, so the password entry shows the rotated value
  // rather than the one first read.
  EXPECT_EQ(entry("db_password")->text(), QStringLiteral("rotated-secret"));
  EXPECT_EQ(entry("db_user")->text(), QStringLiteral("vyn_agent2"));
  EXPECT_TRUE(changes().empty());
}

TEST_F(SaveTest, AFileThatNoLongerReadsIsLeftAndTheEditsStayPending) {
  start();
  QTest::keyClicks(entry("db_user"), QStringLiteral("2"));
  // The details must start with the file path and ":2: ", the line that no longer reads.
  const std::string broken = "[dbStore]\r\nnot a setting\r\n";
  dir_.write("config.ini", broken);

  button("save")->click();

  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown().front().text, "Error saving changes.");
  EXPECT_EQ(boxes_.shown().front().details.find(settings_file_ + ":2: "), 0U)
      << boxes_.shown().front().details;
  // The unreadable file is left as it is, byte for byte, and the typed edit stays pending.
  EXPECT_EQ(settings_text(), broken);
  EXPECT_EQ(changes(), (Changes{{"db_user", "vyn_agent2"}}));
  EXPECT_EQ(entry("db_user")->text(), QStringLiteral("vyn_agent2"));
}

enum class CloseBy { exit_button, title_bar };

struct CloseCase {
  const char* name;
  CloseBy by;
  bool edit;    // something pending
  bool answer;  // the answer to the question, when one is asked
  // Whether the window is expected to be destroyed at the end.
  bool closes;
};

class Closing : public WindowFixture, public testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, AsksOnlyWhileChangesArePending) {
  const CloseCase& c = GetParam();
  start();
  // The answer is scripted only when an edit makes a question expected; with nothing pending, any
  // box would be an extra one and fail the check of shown boxes.
  if (c.edit) QTest::keyClicks(entry("db_user"), QStringLiteral("2"));
  if (c.edit) boxes_.answer_next(c.answer);
  // QPointer turns null once the window is deleted, which is how the test sees that it closed.
  QPointer<QWidget> window = master();

  if (c.by == CloseBy::exit_button) {
    button("exit")->click();
  } else {
    window->close();  // what the title bar's close control does
  }
  // Delivers deferred deletions now, so any deletion the close posted takes effect before isNull
  // is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(boxes_.shown(),
            c.edit ? std::vector<ShownBox>{exit_question} : std::vector<ShownBox>{});
  EXPECT_EQ(window.isNull(), c.closes);
  if (!c.closes) {
    QWidget* const open = window.data();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    // Answering No keeps both the window and the pending edit.
    EXPECT_EQ(changes(), (Changes{{"db_user", "vyn_agent2"}}));
  }
}

// Both ways of closing, each with nothing pending, with the question answered No, and with it
// answered Yes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Closing,
    testing::Values(CloseCase{"ExitWithNothingPending", CloseBy::exit_button, false, false, true},
                    CloseCase{"ExitPendingAnsweredNo", CloseBy::exit_button, true, false, false},
                    CloseCase{"ExitPendingAnsweredYes", CloseBy::exit_button, true, true, true},
                    CloseCase{"CloseBoxWithNothingPending", CloseBy::title_bar, false, false, true},
                    CloseCase{"CloseBoxPendingAnsweredNo", CloseBy::title_bar, true, false, false},
                    CloseCase{"CloseBoxPendingAnsweredYes", CloseBy::title_bar, true, true, true}),
    CaseName());

TEST_F(SaveTest, ExitAfterASuccessfulSaveDoesNotAsk) {
  start();
  QTest::keyClicks(entry("db_user"), QStringLiteral("2"));
  boxes_.answer_next(false);
  button("save")->click();
  // Drops the restart question from the save, so the check after Exit sees only what Exit showed.
  boxes_.clear();
  QPointer<QWidget> window = master();

  button("exit")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(window.isNull());
}

class ApplicationTest : public WindowFixture {};

TEST_F(ApplicationTest, RunShowsTheWindowOnTopOnceAndReturnsWhenItIsDestroyed) {
  start();
  // Hidden first, so the test can see that run() shows it again.
  master()->hide();
  bool shown = false;
  bool stays_on_top = true;
  // Fires once run()'s event loop is going: it records the window's state, then clicks Exit, which
  // ends the loop.
  QTimer::singleShot(0, master(), [&] {
    QWidget* const window = master();
    if (window == nullptr) return;
    shown = window->isVisible();
    stays_on_top = window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    button("exit")->click();
  });

  EXPECT_EQ(app_->run(), 0);

  EXPECT_TRUE(shown);
  // The stays-on-top hint must already be cleared once the loop runs: the window is brought to the
  // top only once.
  EXPECT_FALSE(stays_on_top);
  EXPECT_EQ(app_->window().master(), nullptr);
}

}  // namespace
}  // namespace vyn::test
