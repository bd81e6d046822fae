#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "config_app/go_to_dialog.h"
#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "log_window_fixture.h"

namespace vyn::app {
namespace {

using test::LogWindowTest;

// Ctrl+G asks for a line or a time and goes there while the lines are still being counted; what
// it cannot read is said in the dialog, which stays open.
TEST_F(LogWindowTest, GoToALineOrATimeWhileTheLinesAreCounted) {
  std::string log;
  std::vector<std::uint64_t> starts;
  for (int i = 0; i < 200'000; ++i) {
    // One line a second from 2026-12-15 00:00:00 (into the 16th and the 17th).
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-%02d %02d:%02d:%02d,000", 15 + i / 86'400,
                  i / 3600 % 24, i / 60 % 60, i % 60);
    starts.push_back(log.size());
    log += std::string(stamp) + " INFO line " + std::to_string(i) + "\n";
  }
  dir_.write("agent.log", log);
  logs::Indexer::hold_workers(true);
  LogWindow* window = open();
  LogView* view = window->view();
  bool by_key = true;
  const auto go = [&](const QString& text) {
    if (by_key) {
      QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    } else {
      window->open_go_to();
    }
    GoToDialog* dialog = window->go_to_dialog();
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return false;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->focusWidget(), dialog->field());
    dialog->field()->selectAll();
    QTest::keyClicks(dialog->field(), text);
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    return !dialog->isVisible();
  };
  ASSERT_TRUE(go(QStringLiteral("2026-12-15 09:41")));
  EXPECT_EQ(view->caret(), (LogView::Position{starts[9 * 3600 + 41 * 60], 0}));
  EXPECT_LT(view->first_visible_line(), view->caret().line);
  // Without a day: on the newest day, the 17th.
  ASSERT_TRUE(go(QStringLiteral("00:00:10")));
  EXPECT_EQ(view->caret().line, starts[2 * 86'400 + 10]);
  // Far into the part not counted: the line is found by its estimated number.
  ASSERT_FALSE(view->log()->counted(starts[100'000]));
  ASSERT_TRUE(go(QStringLiteral("100001")));
  EXPECT_NEAR(static_cast<double>(view->caret().line), static_cast<double>(starts[100'000]),
              0.05 * static_cast<double>(starts[100'000]));
  EXPECT_TRUE(window->status_line()->text().startsWith(QStringLiteral("About line")));
  EXPECT_FALSE(go(QStringLiteral("9:4x")));
  EXPECT_FALSE(window->go_to_dialog()->error()->isHidden());
  EXPECT_TRUE(window->go_to_dialog()->error()->text().startsWith(QStringLiteral("Not a line")));
  QTest::keyClick(window->go_to_dialog()->field(), Qt::Key_Escape);
  EXPECT_FALSE(window->go_to_dialog() != nullptr && window->go_to_dialog()->isVisible());
  logs::Indexer::hold_workers(false);
  ASSERT_TRUE(wait_counted(view));
  // Offscreen, the log window is not made active again once the dialog has gone, so its
  // shortcut would not reach it.
  by_key = false;
  ASSERT_TRUE(go(QStringLiteral("100001")));
  EXPECT_EQ(view->caret().line, starts[100'000]);
  EXPECT_EQ(window->status_line()->text(), QStringLiteral("Line 100,001."));
}

}  // namespace
}  // namespace vyn::app
