#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "log_window_fixture.h"

namespace vyn::app {
namespace {

using test::LogWindowTest;
using test::text_at;

// The chooser lists the log's rotated copies newest first and the program's own log, opens
// each from its end, and shows the window's own log again; F5 finds copies made since.
TEST_F(LogWindowTest, TheChooserOpensRotatedCopiesAndTheProgramsLog) {
  dir_.write("agent.log", "newest\n");
  dir_.write("agent.log.1", "older\nend of older");
  dir_.write("config_manager.log", "2026-12-15 09:41:07,123 INFO config_manager started\n");
  LogWindow* window = open();
  QComboBox* chooser = window->chooser();
  ASSERT_EQ(chooser->count(), 3);
  EXPECT_EQ(chooser->itemText(0), QStringLiteral("agent.log"));
  EXPECT_EQ(chooser->itemText(1), QStringLiteral("agent.log.1"));
  EXPECT_EQ(chooser->itemText(2), QStringLiteral("config_manager.log"));
  EXPECT_EQ(chooser->currentIndex(), 0);
  LogView* view = window->view();
  window->choose(1);
  EXPECT_EQ(window->path(), dir_.file("agent.log.1"));
  EXPECT_EQ(text_at(view, view->caret().line), "end of older");
  EXPECT_EQ(window->master()->windowTitle(), QStringLiteral("VYN Agent Log: agent.log.1"));
  window->choose(2);
  EXPECT_EQ(text_at(view, view->first_visible_line()),
            "2026-12-15 09:41:07,123 INFO config_manager started");
  dir_.write("agent.log.2", "oldest\n");
  window->reload();
  EXPECT_EQ(chooser->count(), 4);
  EXPECT_EQ(chooser->itemText(chooser->currentIndex()), QStringLiteral("config_manager.log"));
  window->choose(0);
  EXPECT_EQ(window->master()->windowTitle(), QStringLiteral("VYN Agent Log"));
  EXPECT_EQ(text_at(view, view->first_visible_line()), "newest");
}

}  // namespace
}  // namespace vyn::app
