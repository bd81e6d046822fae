// The window by keyboard alone: where the focus starts and goes back to, the tab order, the
// mnemonics and Ctrl+S, Enter on a focused button, and the exit question's default answer.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>

#include "config_app/message_boxes.h"
#include "config_app/service_panel.h"
#include "platform/service_manager_api.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

namespace scm = platform::scm;

// The question Save asks after writing the settings, naming the agent service.
const ShownBox restart_question{
    "question", "Save", "Changes saved\nWould you like to restart the 'VYN Agent' service?", ""};

class KeyboardTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    agent_->services = {{"VYNAgent", "VYN Agent", {}}};
    // StartService answers running at once, so a restart finishes quickly unless a test blocks it.
    agent_->on_request("StartService", {scm::running});
    make_service_ = [this](std::string_view role) {
      return std::make_unique<control::Service>(
          role, role == "agent" ? agent_ : std::make_shared<FakeServiceManagerApi>());
    };
  }

  // The window shown and active, so that it has a focus widget and takes keys.
  void start_active() {
    start();
    QApplication::setActiveWindow(master());
    ASSERT_TRUE(QTest::qWaitForWindowActive(master()));
  }

  static QString focused() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
  }

  // Keys go to the focus widget as a user's would, or to the window when nothing is focused.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : master(), key, modifiers);
  }

  std::shared_ptr<FakeServiceManagerApi> agent_ = std::make_shared<FakeServiceManagerApi>();
};

TEST_F(KeyboardTest, FocusStartsOnTheFirstFieldNotOnAButton) {
  start_active();
  EXPECT_EQ(focused(), QStringLiteral("id"));
}

TEST_F(KeyboardTest, TabFollowsTheReadingOrderRowByRowAndRoundAgain) {
  start_active();
  // Focus starts on id, so the first Tab reaches password and the 13th wraps back to id. Backtab
  // from id then lands on the last control.
  const std::vector<std::string> order{"password",
                                       "db_host",
                                       "db_database",
                                       "db_user",
                                       "db_password",
                                       "test_database_connection",
                                       "save",
                                       "exit",
                                       "view_agent_log",
                                       "restart_agent",
                                       "view_monitor_log",
                                       "restart_monitor",
                                       "id"};
  std::vector<std::string> seen;
  for (std::size_t step = 0; step < order.size(); ++step) {
    press(Qt::Key_Tab);
    seen.push_back(focused().toStdString());
  }
  EXPECT_EQ(seen, order);
  press(Qt::Key_Backtab);
  EXPECT_EQ(focused(), QStringLiteral("restart_monitor"));
}

struct MnemonicCase {
  const char* name;
  Qt::Key key;
  const char* field;
};

class FieldMnemonic : public KeyboardTest, public testing::WithParamInterface<MnemonicCase> {};

TEST_P(FieldMnemonic, AltAndTheUnderlinedLetterFocusTheField) {
  start_active();
  // The focus starts away from the target field. When the target is db_user itself, it starts on
  // id instead.
  entry("db_user")->setFocus();  // anywhere but the field itself
  if (QLatin1String(GetParam().field) == QLatin1String("db_user")) entry("id")->setFocus();
  press(GetParam().key, Qt::AltModifier);
  EXPECT_EQ(focused(), QString::fromLatin1(GetParam().field));
}

INSTANTIATE_TEST_SUITE_P(Labels, FieldMnemonic,
                         testing::Values(MnemonicCase{"AgentId", Qt::Key_I, "id"},
                                         MnemonicCase{"AgentKey", Qt::Key_K, "password"},
                                         MnemonicCase{"Host", Qt::Key_H, "db_host"},
                                         MnemonicCase{"Name", Qt::Key_N, "db_database"},
                                         MnemonicCase{"User", Qt::Key_U, "db_user"},
                                         MnemonicCase{"Password", Qt::Key_P, "db_password"}),
                         CaseName());

// Every button and label of the window has a letter of its own.
TEST_F(KeyboardTest, NoTwoMnemonicsShareALetter) {
  start_active();
  QStringList letters;
  // Takes the letter after the first '&', in upper case. An '&' at the end of the text adds
  // nothing.
  const auto collect = [&letters](const QString& text) {
    const auto at = text.indexOf(QLatin1Char('&'));
    if (at >= 0 && at + 1 < text.size()) letters << text.mid(at + 1, 1).toUpper();
  };
  for (auto* button : master()->findChildren<QAbstractButton*>()) collect(button->text());
  for (auto* label : master()->findChildren<QLabel*>()) collect(label->text());
  // Thirteen mnemonics are expected across buttons and labels. Equal list and set sizes mean no
  // letter repeats.
  EXPECT_EQ(letters.size(), 13) << letters.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(letters.size(), QSet<QString>(letters.begin(), letters.end()).size())
      << letters.join(QLatin1Char(' ')).toStdString();
}

struct SaveKeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool on_save_button;  // pressed with the focus on "Save"; else in a field
};

class SaveByKey : public KeyboardTest, public testing::WithParamInterface<SaveKeyCase> {};

TEST_P(SaveByKey, SavesAndAsksTheRestartQuestion) {
  start_active();
  QTest::keyClicks(entry("db_host"), QStringLiteral(".lan"));
  if (GetParam().on_save_button) button("save")->setFocus();
  // Declining the restart question leaves exactly one box to compare.
  boxes_.answer_next(false);
  press(GetParam().key, GetParam().modifiers);
  // A mnemonic presses its button as a click would show it: a moment later.
  ASSERT_TRUE(wait_until([this] { return !boxes_.shown().empty(); }));
  EXPECT_EQ(boxes_.shown(), std::vector<ShownBox>{restart_question});
  // Saving writes the edited host with a CRLF line ending.
  EXPECT_NE(settings_text().find("db_host = sql01.lan\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaveByKey,
    testing::Values(SaveKeyCase{"CtrlS", Qt::Key_S, Qt::ControlModifier, false},
                    SaveKeyCase{"AltS", Qt::Key_S, Qt::AltModifier, false},
                    SaveKeyCase{"EnterOnSave", Qt::Key_Return, Qt::NoModifier, true},
                    SaveKeyCase{"KeypadEnterOnSave", Qt::Key_Enter, Qt::KeypadModifier, true},
                    SaveKeyCase{"SpaceOnSave", Qt::Key_Space, Qt::NoModifier, true}),
    CaseName());

// Enter in a field triggers no default button, so no save and no box.
TEST_F(KeyboardTest, EnterInAFieldPressesNoButton) {
  start_active();
  entry("db_host")->setFocus();
  press(Qt::Key_Return);
  EXPECT_TRUE(boxes_.shown().empty());
}

// During a restart "Save" and the restart buttons are disabled and lose the focus; it comes back
// to the button that started the restart, and Ctrl+S does nothing meanwhile.
TEST_F(KeyboardTest, TheFocusReturnsToTheRestartButtonAndCtrlSWaits) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The fake's StartService blocks until release, holding the restart in progress.
  agent_->on_call = [released](const std::string& call) {
    if (call == "StartService") released.wait();
  };
  start_active();
  button("restart_agent")->setFocus();
  press(Qt::Key_Return);
  ASSERT_TRUE(wait_until([this] { return !button("save")->isEnabled(); }));
  // The disabled restart button cannot keep the focus.
  EXPECT_NE(focused(), QStringLiteral("restart_agent"));
  // Save is disabled during the restart, so Ctrl+S shows no box.
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(boxes_.shown().empty());
  release.set_value();
  ASSERT_TRUE(wait_until([this] { return button("save")->isEnabled(); }));
  EXPECT_EQ(focused(), QStringLiteral("restart_agent"));
}

TEST_F(KeyboardTest, AfterARestartFromSaveTheFocusIsOnSaveAgain) {
  start_active();
  button("save")->setFocus();
  boxes_.answer_next(true);
  // Answering yes to the restart question starts a restart. The test waits for two restarting
  // signals, then for the panel to stop being busy, before checking the focus.
  QSignalSpy restarts(app_->window().service_view(), &app::ServiceManagement::restarting);
  press(Qt::Key_Return);
  ASSERT_TRUE(wait_until([&] { return restarts.count() == 2; }));
  ASSERT_TRUE(wait_until([this] { return !app_->window().service_view()->busy(); }));
  EXPECT_EQ(focused(), QStringLiteral("save"));
}

TEST_F(KeyboardTest, TheExitQuestionPresetsNoAndTheRestartQuestionYes) {
  start_active();
  // The edit makes Exit ask its question. Answering no to it keeps the window open for the Ctrl+S
  // that follows.
  QTest::keyClicks(entry("db_host"), QStringLiteral("x"));
  boxes_.answer_next(false);
  button("exit")->click();
  boxes_.answer_next(false);
  press(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(boxes_.presets(), (std::vector<app::MessageBoxes::Answer>{
                                  app::MessageBoxes::Answer::no, app::MessageBoxes::Answer::yes}));
}

// The real box: Enter gives its preset answer, Esc always "no".
struct BoxKeyCase {
  const char* name;
  app::MessageBoxes::Answer preset;
  Qt::Key key;
  bool yes;
};

class QuestionBoxKeys : public testing::TestWithParam<BoxKeyCase> {};

TEST_P(QuestionBoxKeys, AnswerAsThePresetSays) {
  // question() blocks in its own event loop, so a 10 ms timer looks for the visible modal box and
  // answers it from inside that loop.
  app::QtMessageBoxes boxes;
  QString default_button;
  QTimer answer;  // looks for the box until it shows
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The timer is stopped before the key press, so the box is answered only once.
    answer.stop();
    if (box->defaultButton()) default_button = box->defaultButton()->text();
    QTest::keyClick(box, GetParam().key);
  });
  answer.start();
  const bool yes =
      boxes.question(nullptr, QStringLiteral("Exit"), QStringLiteral("Sure?"), GetParam().preset);
  EXPECT_EQ(yes, GetParam().yes);
  const bool preset_yes = GetParam().preset == app::MessageBoxes::Answer::yes;
  // The '&' of the button's mnemonic is removed before the texts are compared.
  EXPECT_EQ(default_button.remove(QLatin1Char('&')),
            preset_yes ? QStringLiteral("Yes") : QStringLiteral("No"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuestionBoxKeys,
    testing::Values(BoxKeyCase{"EnterOnNo", app::MessageBoxes::Answer::no, Qt::Key_Return, false},
                    BoxKeyCase{"EscOnNo", app::MessageBoxes::Answer::no, Qt::Key_Escape, false},
                    BoxKeyCase{"EnterOnYes", app::MessageBoxes::Answer::yes, Qt::Key_Return, true},
                    BoxKeyCase{"EscOnYes", app::MessageBoxes::Answer::yes, Qt::Key_Escape, false}),
    CaseName());

}  // namespace
}  // namespace vyn::test
