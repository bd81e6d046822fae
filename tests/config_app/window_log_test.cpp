#include "config_app/window_log.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "config_app/log_view.h"
#include "service/config.h"
#include "support/temp_dir.h"

namespace vyn::app {
namespace {

class LogWindowTest : public testing::Test {
 protected:
  // Opens the named log as the service panel does: a new top-level window, filled at once.
  LogWindow* open(const std::string& name) {
    auto* top = new QWidget(nullptr, Qt::Window);
    auto* window = new LogWindow(top, config_, name);
    top->show();
    return window;
  }

  test::TempDir dir_;
  service::Config config_{service::ConfigLocation::for_file(dir_.file("config.ini"))};
};

TEST_F(LogWindowTest, TitleSizeAndResizable) {
  dir_.write("monitor.log", "m\n");
  LogWindow* window = open("monitor");
  QWidget* top = window->master();
  EXPECT_EQ(top->windowTitle(), QStringLiteral("VYN Monitor Log"));
  EXPECT_EQ(log_window_title("agent"), QStringLiteral("VYN Agent Log"));
  const QSize screen = top->screen()->size();
  EXPECT_EQ(top->size(), QSize(static_cast<int>(screen.width() * 0.75),
                               static_cast<int>(screen.height() * 0.85)));
  EXPECT_NE(top->minimumSize(), top->maximumSize());
  top->close();
}

TEST_F(LogWindowTest, ShowsEveryLineAndScrollsToTheEnd) {
  std::string log;
  for (int i = 0; i < 500; ++i) log += "line " + std::to_string(i) + "\r\n";
  log += "last line without a break";
  dir_.write("agent.log", log);
  LogWindow* window = open("agent");
  const LogView* view = window->view();
  ASSERT_EQ(view->text().line_count(), 501U);
  EXPECT_EQ(view->text().line(0), "line 0");  // no stray CR
  EXPECT_EQ(view->text().line(500), "last line without a break");
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  window->master()->close();
}

TEST_F(LogWindowTest, LongLineIsNotWrappedAndTheBarReachesItsEnd) {
  dir_.write("agent.log", std::string(5000, 'x') + "END\nshort\n");
  LogWindow* window = open("agent");
  LogView* view = window->view();
  QScrollBar* bar = view->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // At the bar's end, the line's last character lies inside the view.
  const int char_width = view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  bar->setValue(bar->maximum());
  const int end_x = 4 + 5003 * char_width - bar->value();
  EXPECT_LE(end_x, view->viewport()->width());
  EXPECT_GT(end_x, view->viewport()->width() - 3 * char_width);
  window->master()->close();
}

TEST_F(LogWindowTest, MissingFileGivesAnEmptyViewThatCloses) {
  LogWindow* window = open("agent");
  QPointer<QWidget> top = window->master();
  EXPECT_EQ(window->view()->text().size_bytes(), 0U);
  top->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top.isNull());
}

TEST_F(LogWindowTest, SelectAllAndCopy) {
  dir_.write("agent.log", "first\r\nsecond\n");
  LogWindow* window = open("agent");
  LogView* view = window->view();
  EXPECT_TRUE(view->selected_text().isEmpty());
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("first\nsecond\n"));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\nsecond\n"));
  window->master()->close();
}

TEST_F(LogWindowTest, MouseSelectionWithinALine) {
  dir_.write("agent.log", "abcdefgh\n");
  LogWindow* window = open("agent");
  LogView* view = window->view();
  view->verticalScrollBar()->setValue(0);
  view->horizontalScrollBar()->setValue(0);
  const int w = view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int y = 4 + view->fontMetrics().lineSpacing() / 2;
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(4 + 2 * w, y));
  // A drag: a move with the left button held.
  const QPointF to(4 + 5 * w, y);
  QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_EQ(view->selected_text(), QStringLiteral("cde"));
  window->master()->close();
}

}  // namespace
}  // namespace vyn::app
