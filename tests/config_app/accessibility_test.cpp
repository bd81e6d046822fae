// What a screen reader gets from the windows, read through Qt's accessibility interfaces: roles,
// names and the log view's text.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <map>
#include <set>

#include "config_app/find_bar.h"
#include "config_app/log_filter_bar.h"
#include "config_app/log_view.h"
#include "config_app/service_panel.h"
#include "config_app/window_log.h"
#include "config_app/window_status.h"
#include "platform/service_manager_api.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

namespace scm = platform::scm;

// Looks up the object's Qt accessibility interface. A missing one records a test failure tagged
// with the objectName, but the null is still returned to the caller.
QAccessibleInterface* of(QObject* object) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
  EXPECT_NE(iface, nullptr) << object->objectName().toStdString();
  return iface;
}
// The name a screen reader announces for the object: the Name text of its interface.
QString name_of(QObject* object) { return of(object)->text(QAccessible::Name); }

class AccessibilityTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Only the agent's fake service manager lists a service. The monitor's fake is empty, which is
    // why the monitor reads as "Not installed" below.
    agent_->services = {{"VYNAgent", "VYN Agent", {}}};
    // The window builds each service through this hook. The agent role shares agent_, so a test
    // can script its requests before start().
    make_service_ = [this](std::string_view role) {
      return std::make_unique<control::Service>(
          role, role == "agent" ? agent_ : std::make_shared<FakeServiceManagerApi>());
    };
  }

  // Every control a Tab user reaches in `window`, with the name a reader says for it.
  static std::vector<std::pair<std::string, std::string>> focusable_names(QWidget* window) {
    std::vector<std::pair<std::string, std::string>> names;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      // Widgets that Tab cannot reach, or that are hidden relative to the window, are skipped.
      // Click-only and hidden controls are therefore not checked here.
      if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window)) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
      // The key is the class name, a space and the objectName, e.g. "QLineEdit db_host". A widget
      // with no accessible interface gets an empty name, so the missing name still shows in the
      // comparison.
      names.emplace_back(
          widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString(),
          iface ? iface->text(QAccessible::Name).toStdString() : "");
    }
    return names;
  }

  // Shared with make_service_, so tests can script the agent's StartService before the window
  // starts.
  std::shared_ptr<FakeServiceManagerApi> agent_ = std::make_shared<FakeServiceManagerApi>();
};

TEST_F(AccessibilityTest, TheWindowAndItsRegionsHaveRolesAndNames) {
  start();
  EXPECT_EQ(of(master())->role(), QAccessible::Window);
  EXPECT_EQ(name_of(master()), QStringLiteral("VYN Agent Configuration Manger"));
  // Each region is found by objectName. It must read as a grouping whose name is its visible
  // title.
  for (const auto& [object, name] :
       {std::pair<const char*, const char*>{"server_frame", "Service Management"},
        {"agent_frame", "Agent Configuration"}}) {
    QWidget* region = master()->findChild<QWidget*>(QString::fromLatin1(object));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(of(region)->role(), QAccessible::Grouping) << object;
    EXPECT_EQ(name_of(region), QString::fromLatin1(name)) << object;
  }
}

TEST_F(AccessibilityTest, EveryControlATabUserReachesIsNamedAsItReads) {
  start();
  // Keys follow focusable_names' "class objectName" form. Comparing whole maps also fails on any
  // extra or missing Tab stop.
  const std::map<std::string, std::string> expected{
      {"QLineEdit id", "Agent ID"},
      {"QLineEdit password", "Agent Key"},
      {"QLineEdit db_host", "Database Host"},
      {"QLineEdit db_database", "Database Name"},
      {"QLineEdit db_user", "Database User"},
      {"QLineEdit db_password", "Database Password"},
      {"QPushButton test_database_connection", "Test Database Connection"},
      {"QPushButton save", "Save"},
      {"QPushButton exit", "Exit"},
      {"QPushButton restart_agent", "Start/Restart Agent"},
      {"QPushButton view_agent_log", "View Agent Log"},
      {"QPushButton restart_monitor", "Start/Restart Monitor"},
      {"QPushButton view_monitor_log", "View Monitor Log"}};
  const auto names = focusable_names(master());
  // Building a map drops the Tab order and keeps only the first of any duplicate keys. Order is
  // the keyboard test's concern.
  EXPECT_EQ((std::map<std::string, std::string>(names.begin(), names.end())), expected);
}

// Each state and figure is read once, with its caption; a Tab user hears a service's state with
// its restart button.
TEST_F(AccessibilityTest, StatesAndFiguresAreReadWithTheirCaptions) {
  start();
  auto* state = master()->findChild<QLabel*>(QStringLiteral("agent_status"));
  // The status label is filled in asynchronously. Its name is read only once it has text.
  ASSERT_TRUE(wait_until([&] { return !state->text().isEmpty(); }));
  EXPECT_EQ(name_of(state), QStringLiteral("Agent Service Status: STOPPED"));
  // The caption is folded into the name, and the description stays empty, so nothing is read
  // twice.
  EXPECT_EQ(of(state)->text(QAccessible::Description), QString());
  // The restart button carries the state as its description. Tabbing onto it therefore also
  // announces the state.
  EXPECT_EQ(of(button("restart_agent"))->text(QAccessible::Description),
            QStringLiteral("Agent Service Status: STOPPED"));
  EXPECT_EQ(name_of(master()->findChild<QLabel*>(QStringLiteral("monitor_status"))),
            QStringLiteral("Monitor Service Status: Not installed"));

  auto* figures = master()->findChild<QWidget*>(QStringLiteral("status_frame"));
  ASSERT_NE(figures, nullptr);
  std::set<std::string> names;
  // Only labels that set an accessible name count. The set is rebuilt on each poll until all four
  // figures have their names.
  ASSERT_TRUE(wait_until([&] {
    names.clear();
    for (auto* label : figures->findChildren<QLabel*>()) {
      if (!label->accessibleName().isEmpty()) names.insert(name_of(label).toStdString());
    }
    return names.size() == 4;
  }));
  EXPECT_EQ(names,
            (std::set<std::string>{"Agent Run Time: Not Running", "Network: N/A",
                                   "Quantity Reconnects: 0", "Server Connection: Not Connected"}));
  // No figure repeats its name as a description.
  for (auto* label : figures->findChildren<QLabel*>()) {
    EXPECT_EQ(of(label)->text(QAccessible::Description), QString()) << name_of(label).toStdString();
  }
}

// The state's name follows the state, so that a reader hears the new one (the events that
// announce it need a running accessibility bridge: the AT-SPI walk listens for them).
TEST_F(AccessibilityTest, AStateThatChangesChangesItsName) {
  // StartService is scripted with two start_pending states and then running, so the label passes
  // through intermediate states.
  agent_->on_request("StartService", {scm::start_pending, scm::start_pending, scm::running});
  start();
  auto* state = master()->findChild<QLabel*>(QStringLiteral("agent_status"));
  button("restart_agent")->click();
  // First the panel must stop being busy, then the label must reach its final text.
  ASSERT_TRUE(wait_until([this] { return !app_->window().service_view()->busy(); }));
  // The label may lag one state behind the restart's end.
  ASSERT_TRUE(wait_until([&] { return state->text() == QStringLiteral("RUNNING"); }));
  // Both the label's name and the button's description track the new state.
  EXPECT_EQ(name_of(state), QStringLiteral("Agent Service Status: RUNNING"));
  EXPECT_EQ(of(button("restart_agent"))->text(QAccessible::Description),
            QStringLiteral("Agent Service Status: RUNNING"));
}

// The log window: a window, its view a text whose caret line is the file's, its bars' fields
// named by their labels, and the close symbols named.
class LogWindowAccessibilityTest : public AccessibilityTest {
 protected:
  void open_log() {
    std::string log;
    for (int i = 0; i < 50; ++i) log += "line " + std::to_string(i) + " \xc3\xa9t\xc3\xa9\n";
    // No trailing newline, so the last line is exactly this text, 20 UTF-16 units long.
    log += "Error: the last line";
    dir_.write("agent.log", log);
    // The log must be written before start(), so that the window opens the prepared file.
    start();
    button("view_agent_log")->click();
    window_ = master()->findChild<QWidget*>(QStringLiteral("agent_log_window"));
    ASSERT_NE(window_, nullptr);
    view_ = window_->findChild<app::LogView*>();
    ASSERT_NE(view_, nullptr);
  }
  QWidget* window_ = nullptr;
  app::LogView* view_ = nullptr;
};

TEST_F(LogWindowAccessibilityTest, TheViewIsATextWithTheCaretLine) {
  open_log();
  EXPECT_EQ(of(window_)->role(), QAccessible::Window);
  QAccessibleInterface* iface = of(view_);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  EXPECT_TRUE(iface->state().readOnly);
  EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);
  // The view loads its log asynchronously. Caret and text checks need it loaded.
  ASSERT_TRUE(wait_until([&] { return view_->log() != nullptr; }));

  view_->setFocus();
  // The text interface exposes only the caret line. After Ctrl+End its text is the last line and
  // the caret, at 20, is at that line's end.
  QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("Error: the last line"));
  EXPECT_EQ(text->cursorPosition(), 20);
  QTest::keyClick(view_, Qt::Key_Up);
  QTest::keyClick(view_, Qt::Key_Home);
  // The line decoded from UTF-8; positions count UTF-16 units.
  EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf8("line 49 \xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(text->cursorPosition(), 0);

  // Shift+End selects the whole caret line. The end offset is counted in UTF-16 units, not in the
  // line's bytes.
  QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 11);
  // A reader may move the caret itself.
  text->setCursorPosition(9);
  EXPECT_EQ(view_->caret().offset, 10u);  // after "é", two bytes in UTF-8
  // Moving the caret through the interface also clears the selection Shift+End made.
  EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(LogWindowAccessibilityTest, TheBarsFieldsAndCloseButtonsAreNamed) {
  open_log();
  ASSERT_TRUE(wait_until([&] { return view_->log() != nullptr; }));
  view_->setFocus();
  // Each bar's field is named by its label text, colon included.
  auto* find = window_->findChild<app::FindBar*>();
  find->open();
  ASSERT_TRUE(find->isVisible());
  EXPECT_EQ(name_of(find->field()), QStringLiteral("Find:"));

  auto* filter = window_->findChild<app::LogFilterBar*>();
  filter->open();
  ASSERT_TRUE(filter->isVisible());
  EXPECT_EQ(name_of(filter->field()), QStringLiteral("Show only lines with:"));

  std::set<std::string> close_names;
  // Close buttons are recognised by their symbol text. Each one must have a spoken name in place
  // of the symbol.
  for (auto* button : window_->findChildren<QToolButton*>()) {
    if (button->text() == QStringLiteral("\u2715"))
      close_names.insert(name_of(button).toStdString());
  }
  EXPECT_EQ(close_names, (std::set<std::string>{"Close find", "Show all lines"}));
  // With both bars open, every Tab stop of the log window must have a nonempty name.
  for (const auto& [widget, name] : focusable_names(window_)) {
    EXPECT_FALSE(name.empty()) << widget;
  }
}

}  // namespace
}  // namespace vyn::test
