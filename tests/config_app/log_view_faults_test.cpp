// Faults of the first log window, each with the behaviour it now has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "log_window_fixture.h"
#include "support/case_name.h"

namespace vyn::app {
namespace {

using test::LogWindowTest;
using test::numbered_lines;
using test::text_at;

// F3 after a click searches on from the caret, not from the last match.
TEST_F(LogWindowTest, F3AfterAClickSearchesFromTheCaret) {
  std::string log;
  for (int i = 0; i < 200; ++i) {
    log +=
        (i == 10 || i == 100 || i == 190 ? "an error here " : "line ") + std::to_string(i) + "\n";
  }
  dir_.write("agent.log", log);
  LogWindow* window = open();
  LogView* view = window->view();
  ASSERT_TRUE(wait_counted(view));
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  FindBar* bar = window->find_bar();
  const auto search = [&](auto action) {
    QSignalSpy finished(bar, &FindBar::search_finished);
    action();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  };
  bar->open();
  search([&] { QTest::keyClicks(bar->field(), QStringLiteral("error")); });
  ASSERT_EQ(view->line_number(view->caret().line), 10);
  // A click on line 150, then F3: the match after the caret.
  view->verticalScrollBar()->setValue(140);
  const int row_height = static_cast<int>(std::ceil(QFontMetricsF(view->font()).lineSpacing()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    QPoint(20, LogView::margin + 10 * row_height + row_height / 2));
  ASSERT_EQ(view->line_number(view->caret().line), 150);
  search([&] { QTest::keyClick(view, Qt::Key_F3); });
  EXPECT_EQ(view->line_number(view->selection_start().line), 190);
  // Still on that match, F3 goes on from it.
  search([&] { QTest::keyClick(view, Qt::Key_F3); });
  EXPECT_EQ(view->line_number(view->selection_start().line), 10);
}

// Double-click selects a word; Ctrl+Left and Ctrl+Right move from word to word.
struct WordCase {
  const char* name;
  std::size_t caret;     // where the caret (or the double-click) is
  Qt::Key key;           // Qt::Key_unknown: a double-click
  std::size_t to;        // where the caret goes
  const char* selected;  // after a double-click
};

class WordMoves : public LogWindowTest, public testing::WithParamInterface<WordCase> {};

//                      0         1         2         3
//                      0123456789012345678901234567890123
const std::string words =
    "2026-12-15 agent_sync: \xC3\xBC"
    "ber  fine";

TEST_P(WordMoves, AsEditorsDo) {
  const WordCase& c = GetParam();
  dir_.write("agent.log", words + "\nnext line");
  LogView* view = open()->view();
  view->select({0, c.caret}, {0, c.caret});
  if (c.key == Qt::Key_unknown) {
    const std::shared_ptr<const logs::Line> line = view->line(0);
    const double x = view->geometry().x_of(*line, c.caret) + 1;
    const QPoint at(static_cast<int>(view->text_left() + x - view->scroll_x()),
                    LogView::margin + 2);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->selected_text(), QString::fromUtf8(c.selected));
  } else {
    QTest::keyClick(view, c.key, Qt::ControlModifier);
    EXPECT_EQ(view->caret(),
              (LogView::Position{c.to == 99 ? words.size() + 1 : 0, c.to == 99 ? 0 : c.to}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WordMoves,
    testing::Values(WordCase{"DoubleClickDigits", 1, Qt::Key_unknown, 0, "2026"},
                    WordCase{"DoubleClickUnderscoreWord", 14, Qt::Key_unknown, 0, "agent_sync"},
                    WordCase{"DoubleClickNonAscii", 25, Qt::Key_unknown, 0,
                             "\xC3\xBC"
                             "ber"},
                    WordCase{"CtrlRightToTheNextWord", 11, Qt::Key_Right, 23, ""},
                    WordCase{"CtrlRightOverBlanks", 23, Qt::Key_Right, 30, ""},
                    WordCase{"CtrlRightAtTheEndToTheNextLine", words.size(), Qt::Key_Right, 99, ""},
                    WordCase{"CtrlLeftToTheWordsStart", 27, Qt::Key_Left, 23, ""},
                    WordCase{"CtrlLeftFromAWordsStart", 23, Qt::Key_Left, 11, ""}),
    vyn::test::CaseName());

// Shift with the wheel scrolls sideways; the wheel alone scrolls lines.
TEST_F(LogWindowTest, ShiftWheelScrollsSideways) {
  dir_.write("agent.log", numbered_lines(200, 2000));
  LogView* view = open()->view();
  ASSERT_TRUE(wait_counted(view));
  view->verticalScrollBar()->setValue(50);
  const std::uint64_t top = view->first_visible_line();
  const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    const QPointF at(50, 50);
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
  };
  wheel(Qt::ShiftModifier);
  EXPECT_GT(view->scroll_x(), 0);
  EXPECT_EQ(view->first_visible_line(), top);
  const double x = view->scroll_x();
  wheel(Qt::NoModifier);
  EXPECT_GT(view->first_visible_line(), top);
  EXPECT_EQ(view->scroll_x(), x);
}

// A line wider than the scroll bar's int range (tabs in a huge font, within one piece): End
// reaches its end, and so does the bar.
TEST_F(LogWindowTest, ALineWiderThanTwoToTheThirtyFirstPixelsCanBeReached) {
  std::string giant(250'000, '\t');
  giant += "THE-END";
  dir_.write("agent.log", giant);
  LogView view;
  view.resize(800, 400);
  QFont huge = view.font();
  huge.setPixelSize(4000);
  view.setFont(huge);
  view.set_log(logs::LogFile::open(dir_.file("agent.log"), view.measure_factory()).log);
  view.show();
  QApplication::processEvents();
  const std::shared_ptr<const logs::Line> line = view.line(0);
  const double width = view.geometry().width(*line);
  ASSERT_GT(width, 2.2e9);
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(view.caret().offset, giant.size());
  const double caret =
      view.geometry().x_of(*line, giant.size()) + view.text_left() - view.scroll_x();
  EXPECT_GE(caret, 0);
  EXPECT_LE(caret, view.viewport()->width());
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.scroll_x(), 0);
  QScrollBar* bar = view.horizontalScrollBar();
  bar->setValue(bar->maximum());
  EXPECT_DOUBLE_EQ(view.scroll_x(), view.max_scroll_x());
  EXPECT_NEAR(view.scroll_x() + view.viewport()->width() - view.text_left() - LogView::margin,
              width, 1.0);
  // Halfway along the bar is halfway along the line.
  bar->setValue(bar->maximum() / 2);
  EXPECT_NEAR(view.scroll_x() / view.max_scroll_x(), 0.5, 0.01);
  EXPECT_FALSE(view.viewport()->grab().isNull());
}

// Ctrl+A, Ctrl+C of a large log: copied on a worker (the window stays free), or refused with a
// note above the bound; a small selection is copied at once.
TEST_F(LogWindowTest, ALargeCopyRunsOnAWorkerAndAHugeOneIsRefused) {
  const std::string log = numbered_lines(40'000, 70);  // 2.9 MB
  dir_.write("agent.log", log);
  LogWindow* window = open();
  LogView* view = window->view();
  QSignalSpy copied(view, &LogView::copy_finished);
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(copied.count() > 0 || copied.wait(10000));
  QString expected = QString::fromStdString(log);
  expected.replace(QStringLiteral("\r\n"), platform_line_break());
  EXPECT_EQ(QApplication::clipboard()->text(), expected);
  EXPECT_TRUE(window->status_line()->text().startsWith(QStringLiteral("Copied")));

  append(std::string(LogView::copy_limit, 'y'));
  window->reload();
  QApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(view->is_copying());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_TRUE(window->status_line()->text().contains(QStringLiteral("a copy takes at most")))
      << window->status_line()->text().toStdString();
}

}  // namespace
}  // namespace vyn::app
