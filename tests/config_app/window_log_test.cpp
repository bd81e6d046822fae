#include "config_app/window_log.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"
#include "platform/text_codec.h"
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
    QApplication::processEvents();
    return window;
  }
  void TearDown() override {
    for (QWidget* top : QApplication::topLevelWidgets()) delete top;
  }

  test::TempDir dir_;
  service::Config config_{service::ConfigLocation::for_file(dir_.file("config.ini"))};
};

// Where a line's text reaches in the view at the horizontal bar's present value.
// How wide a line is drawn: the runs between tabs as the font lays them out, each tab reaching
// the next multiple of eight blanks' width (the font may be proportional: Wine's stand-in for a
// fixed font is).
double drawn_width(const LogView* view, std::size_t line) {
  const QFontMetricsF metrics(view->font());
  const double stop = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
  const QString text = QString::fromStdString(
      platform::decode_system_text_lossy(view->text().line_bytes(line)));
  double width = 0;
  bool first = true;
  for (const QString& run : text.split(QLatin1Char('\t'))) {
    if (!first) width = (std::floor(width / stop + 1e-9) + 1) * stop;
    first = false;
    width += metrics.horizontalAdvance(run);
  }
  return width;
}

std::string numbered_lines(int count, std::size_t length) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    std::string line = "2026-12-15 04:48:21,123 INFO line " + std::to_string(i) + " ";
    line.resize(length, 'x');
    log += line + "\r\n";
  }
  return log;
}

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
  EXPECT_FALSE(window->find_bar()->isVisible());
}

TEST_F(LogWindowTest, ShowsEveryLineAndScrollsToTheEnd) {
  std::string log;
  for (int i = 0; i < 500; ++i) log += "line " + std::to_string(i) + "\r\n";
  log += "last line without a break";
  dir_.write("agent.log", log);
  const LogView* view = open("agent")->view();
  ASSERT_EQ(view->text().line_count(), 501U);
  EXPECT_EQ(view->text().line(0), "line 0");  // no stray CR
  EXPECT_EQ(view->text().line(500), "last line without a break");
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

// The window is laid out after the view was filled: the view must still open at the end of the
// lines and at their first column, with a line much longer than the rest among them.
TEST_F(LogWindowTest, OpensAtTheNewestLinesFromTheFirstColumn) {
  std::string log = numbered_lines(200, 85);
  log.insert(log.size() / 2, std::string(250, 'w') + "\r\n");
  dir_.write("agent.log", log);
  const LogView* view = open("agent")->view();
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  // The last lines are in sight: the last one starts within the view's height.
  const std::size_t last_row = view->text().line_count() - 1 - view->first_visible_line();
  EXPECT_LT(static_cast<int>(last_row) * QFontMetricsF(view->font()).lineSpacing(),
            view->viewport()->height());
}

TEST_F(LogWindowTest, BarReachesTheDrawnEndOfTheLongestLine) {
  // Tabs, a wide character and an accented one: the font's own advances, not a cell width. (In
  // a Western code page the UTF-8 bytes read as five other characters; the check is the same.)
  const std::string longest = "start\t" + std::string(3000, 'x') + "\tw\xC3\xA9\xE6\x97\xA5 END-OF-LONG";
  dir_.write("agent.log", numbered_lines(30, 85) + longest + "\n" + numbered_lines(30, 85));
  LogView* view = open("agent")->view();
  ASSERT_TRUE(view->text().line(30).ends_with("END-OF-LONG"));
  const double width = drawn_width(view, 30);
  ASSERT_GT(view->geometry().widest(), 0);
  QScrollBar* bar = view->horizontalScrollBar();
  bar->setValue(bar->maximum());
  const double right = view->viewport()->width() - LogView::margin;
  EXPECT_NEAR(LogView::margin + width - bar->value(), right, 1.0);
  // A selection to the end of that line covers exactly the drawn text.
  const std::size_t length = view->text().line_bytes(30).size();
  view->select({30, 0}, {30, length});
  EXPECT_NEAR(view->geometry().x_of(30, length), width, 0.5);
  EXPECT_TRUE(view->selected_text().endsWith(QStringLiteral("END-OF-LONG")));
}

TEST_F(LogWindowTest, MouseSelectionFollowsTheDrawnCharacters) {
  dir_.write("agent.log", "abcdefgh\n");
  LogView* view = open("agent")->view();
  view->verticalScrollBar()->setValue(0);
  const QFontMetricsF metrics(view->font());
  const auto at = [&](const char* prefix) {
    return QPointF(LogView::margin + metrics.horizontalAdvance(QString::fromLatin1(prefix)),
                   LogView::margin + metrics.lineSpacing() / 2);
  };
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at("ab").toPoint());
  const QPointF to = at("abcde");
  QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_EQ(view->selected_text(), QStringLiteral("cde"));
}

TEST_F(LogWindowTest, TheEndOfAGiantLineCanBeReachedAndSelected) {
  std::string giant(20u << 20, 'g');
  giant.replace(giant.size() / 2, 2, "\xC3\xA9");  // not plain: measured, not multiplied
  giant += "THE-END";
  dir_.write("agent.log", giant);
  LogView* view = open("agent")->view();
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("ND"));
  // The bar has followed the caret, and the line's end is in sight.
  QScrollBar* bar = view->horizontalScrollBar();
  const double end = view->geometry().x_of(0, giant.size()) + LogView::margin - bar->value();
  EXPECT_GT(end, 0);
  EXPECT_LE(end, view->viewport()->width());
  bar->setValue(bar->maximum());
  const double right = bar->value() + view->viewport()->width() - 2.0 * LogView::margin;
  EXPECT_EQ(view->geometry().offset_at(0, right, true), giant.size());
  // It paints (only the stretch in sight) without trouble.
  EXPECT_FALSE(view->viewport()->grab().isNull());
}

TEST_F(LogWindowTest, MissingFileGivesAnEmptyViewThatCloses) {
  LogWindow* window = open("agent");
  QPointer<QWidget> top = window->master();
  EXPECT_EQ(window->view()->text().size_bytes(), 0U);
  top->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top.isNull());
}

TEST_F(LogWindowTest, KeysMoveTheCaretShiftSelectsAndCopyUsesThePlatformsBreaks) {
  dir_.write("agent.log", "first\r\nsecond\nthird");
  LogView* view = open("agent")->view();
  const QString br = platform_line_break();
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("first") + br + QStringLiteral("second") + br +
                                       QStringLiteral("third"));
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(view->caret(), (LogView::Position{0, 0}));
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first") + br + QStringLiteral("s"));
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClick(view, Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("second"));
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view->caret(), (LogView::Position{2, 5}));
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(view->caret().line, 0U);
}

class LogFindTest : public LogWindowTest {
 protected:
  void SetUp() override {
    // Line 0 and 198 hold "Error"; the view opens at the end.
    std::string log = "Error at the start\n";
    for (int i = 1; i < 200; ++i) {
      log += i == 100 ? "an error in the middle\n" : i == 198 ? "ERROR near the end\n"
                                                                : "line " + std::to_string(i) + "\n";
    }
    dir_.write("agent.log", log);
    window_ = open("agent");
    bar_ = window_->find_bar();
    view_ = window_->view();
  }
  // Runs one search and waits for its answer.
  template <typename Action>
  void search(Action action) {
    QSignalSpy finished(bar_, &FindBar::search_finished);
    action();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  }
  std::size_t found_line() const { return view_->selection_start().line; }
  QString note() const { return bar_->note()->text(); }

  LogWindow* window_ = nullptr;
  FindBar* bar_ = nullptr;
  LogView* view_ = nullptr;
};

TEST_F(LogFindTest, FindsForwardBackwardRoundTheEndsAndNothing) {
  QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(bar_->isVisible());
  ASSERT_TRUE(bar_->field()->hasFocus());
  // From the view (at the end): the match in sight at line 198.
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("error")); });
  EXPECT_EQ(found_line(), 198U);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("ERROR"));
  EXPECT_EQ(note(), QString());
  // On, round the end to the top.
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return); });
  EXPECT_EQ(found_line(), 0U);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the top"));
  EXPECT_EQ(view_->verticalScrollBar()->value(), 0);
  search([&] { QTest::keyClick(view_, Qt::Key_F3); });
  EXPECT_EQ(found_line(), 100U);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("error"));
  // Back, and round the start to the bottom.
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return, Qt::ShiftModifier); });
  EXPECT_EQ(found_line(), 0U);
  search([&] { QTest::keyClick(view_, Qt::Key_F3, Qt::ShiftModifier); });
  EXPECT_EQ(found_line(), 198U);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the bottom"));
  // Case: only line 100 writes it in lower case.
  search([&] { bar_->match_case()->setChecked(true); });
  EXPECT_EQ(found_line(), 100U);
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return); });
  EXPECT_EQ(found_line(), 100U);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the top"));
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("xyz")); });
  EXPECT_EQ(note(), QStringLiteral("No matches"));
  QTest::keyClick(bar_->field(), Qt::Key_Escape);
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_TRUE(view_->hasFocus());
}

TEST_F(LogFindTest, AMatchFarRightIsScrolledIntoView) {
  const std::string line = std::string(5000, '.') + "needle";
  dir_.write("agent.log", "x\n" + line + "\ny\n");
  window_->reload();
  bar_->open();
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("NEEDLE")); });
  ASSERT_EQ(found_line(), 1U);
  const double x = view_->geometry().x_of(1, 5000) + LogView::margin -
                   view_->horizontalScrollBar()->value();
  EXPECT_GE(x, 0);
  EXPECT_LT(x, view_->viewport()->width());
}

TEST_F(LogWindowTest, ReloadFollowsTheEndKeepsItsPlaceOrShowsAShrunkLog) {
  dir_.write("agent.log", numbered_lines(300, 40));
  LogWindow* window = open("agent");
  LogView* view = window->view();
  // At the end: follows to the new end.
  dir_.write("agent.log", numbered_lines(400, 40));
  QTest::keyClick(view, Qt::Key_F5);
  EXPECT_EQ(view->text().line_count(), 401U);
  EXPECT_TRUE(view->is_at_end());
  // Elsewhere: stays.
  view->verticalScrollBar()->setValue(10);
  dir_.write("agent.log", numbered_lines(500, 40));
  window->reload();
  EXPECT_EQ(view->text().line_count(), 501U);
  EXPECT_EQ(view->first_visible_line(), 10U);
  // Rotated: a short new log simply shows, and a caret beyond it comes back into it.
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  dir_.write("agent.log", "fresh\n");
  window->reload();
  EXPECT_EQ(view->text().line_count(), 2U);
  EXPECT_EQ(view->first_visible_line(), 0U);
  EXPECT_EQ(view->caret(), (LogView::Position{1, 0}));
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("fresh") + platform_line_break());
}

}  // namespace
}  // namespace vyn::app
