#include "config_app/window_log.h"

#include <gtest/gtest.h>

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
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "config_app/find_bar.h"
#include "config_app/log_filter_bar.h"
#include "config_app/log_view.h"
#include "log_window_fixture.h"
#include "support/case_name.h"

namespace vyn::app {
namespace {

using test::LogWindowTest;
using test::numbered_lines;
using test::text_at;
using test::visible_texts;

// How wide a line is drawn: the runs between tabs as the font lays them out, each tab reaching
// the next multiple of eight blanks' width (the font may be proportional: Wine's stand-in for a
// fixed font is).
double drawn_width(const LogView* view, std::uint64_t start) {
  const QFontMetricsF metrics(view->font());
  const double stop = 8 * metrics.horizontalAdvance(QLatin1Char(' '));
  const QString text = QString::fromStdString(text_at(view, start));
  double width = 0;
  bool first = true;
  for (const QString& run : text.split(QLatin1Char('\t'))) {
    if (!first) width = (std::floor(width / stop + 1e-9) + 1) * stop;
    first = false;
    width += metrics.horizontalAdvance(run);
  }
  return width;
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
  EXPECT_FALSE(window->follow_box()->isChecked());
}

TEST_F(LogWindowTest, ShowsTheLastLinesAndScrollsToTheEnd) {
  std::string log;
  for (int i = 0; i < 500; ++i) log += "line " + std::to_string(i) + "\r\n";
  log += "last line without a break";
  dir_.write("agent.log", log);
  LogView* view = open()->view();
  ASSERT_TRUE(wait_counted(view));
  EXPECT_DOUBLE_EQ(view->log()->line_count(), 501);
  EXPECT_EQ(text_at(view, 0), "line 0");  // no stray CR
  const std::vector<std::string> shown = visible_texts(view);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "last line without a break");
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  EXPECT_TRUE(view->is_at_end());
}

// The window is laid out after the view was filled: the view must still open at the end of the
// lines and at their first column, with a line much longer than the rest among them.
TEST_F(LogWindowTest, OpensAtTheNewestLinesFromTheFirstColumn) {
  std::string log = numbered_lines(200, 85);
  log.insert(log.size() / 2, std::string(250, 'w') + "\r\n");
  dir_.write("agent.log", log);
  LogView* view = open()->view();
  ASSERT_TRUE(wait_counted(view));
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  EXPECT_EQ(visible_texts(view).back(), "");  // the empty line after the last break
}

TEST_F(LogWindowTest, BarReachesTheDrawnEndOfTheLongestLine) {
  // Tabs, a wide character and an accented one: the font's own advances, not a cell width.
  const std::string longest =
      "start\t" + std::string(3000, 'x') + "\tw\xC3\xA9\xE6\x97\xA5 END-OF-LONG";
  const std::string before = numbered_lines(30, 85);
  dir_.write("agent.log", before + longest + "\n" + numbered_lines(30, 85));
  LogView* view = open()->view();
  // Measured by the worker that counts the lines, not drawn first.
  ASSERT_TRUE(wait_counted(view));
  const std::uint64_t start = before.size();
  ASSERT_TRUE(text_at(view, start).ends_with("END-OF-LONG"));
  const double width = drawn_width(view, start);
  QScrollBar* bar = view->horizontalScrollBar();
  bar->setValue(bar->maximum());
  const double right = view->viewport()->width() - LogView::margin;
  EXPECT_NEAR(view->text_left() + width - view->scroll_x(), right, 1.0);
  // A selection to the end of that line covers exactly the drawn text.
  const std::size_t length = view->line(start)->size();
  view->select({start, 0}, {start, length});
  EXPECT_NEAR(view->geometry().x_of(*view->line(start), length), width, 0.5);
  EXPECT_TRUE(view->selected_text().endsWith(QStringLiteral("END-OF-LONG")));
}

TEST_F(LogWindowTest, MouseSelectionFollowsTheDrawnCharacters) {
  dir_.write("agent.log", "abcdefgh\n");
  LogView* view = open()->view();
  const QFontMetricsF metrics(view->font());
  const auto at = [&](const char* prefix) {
    return QPointF(view->text_left() + metrics.horizontalAdvance(QString::fromLatin1(prefix)),
                   LogView::margin + metrics.lineSpacing() / 2);
  };
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at("ab").toPoint());
  const QPointF to = at("abcde");
  QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  EXPECT_EQ(view->selected_text(), QStringLiteral("cde"));
}

TEST_F(LogWindowTest, KeysMoveTheCaretShiftSelectsAndCopyUsesThePlatformsBreaks) {
  dir_.write("agent.log", "first\r\nsecond\nthird");
  LogView* view = open()->view();
  const QString br = platform_line_break();
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selected_text(),
            QStringLiteral("first") + br + QStringLiteral("second") + br + QStringLiteral("third"));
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
  EXPECT_EQ(view->caret(), (LogView::Position{14, 5}));
  QTest::keyClick(view, Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(view->caret().line, 0U);
}

// A log that cannot be shown leaves the window open with an empty view, says on the line at the
// bottom which problem it is (no message box), and closes as usual.
struct ProblemCase {
  const char* name;
  const char* said;
  void (*make)(const vyn::test::TempDir& dir);
};

class LogProblems : public LogWindowTest, public testing::WithParamInterface<ProblemCase> {};

TEST_P(LogProblems, AreSaidAtTheBottom) {
  GetParam().make(dir_);
  LogWindow* window = open();
  QPointer<QWidget> top = window->master();
  EXPECT_EQ(window->view()->log(), nullptr);
  const QString said = window->status_line()->text();
  EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().said))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("agent.log"))) << said.toStdString();
  EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
  // F5 once the log is there shows it.
  std::filesystem::remove_all(dir_.path() / "agent.log");
  dir_.write("agent.log", "now here\n");
  window->reload();
  ASSERT_NE(window->view()->log(), nullptr);
  EXPECT_EQ(window->status_line()->text(), QString());
  top->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(top.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogProblems,
    testing::Values(ProblemCase{"Missing", "does not exist", [](const vyn::test::TempDir&) {}},
                    ProblemCase{"Folder", "is a folder",
                                [](const vyn::test::TempDir& dir) {
                                  std::filesystem::create_directory(dir.path() / "agent.log");
                                }}),
    vyn::test::CaseName());

class LogFindTest : public LogWindowTest {
 protected:
  void SetUp() override {
    // Line 0 and 198 hold "Error"; the view opens at the end.
    std::string log = "Error at the start\n";
    for (int i = 1; i < 200; ++i) {
      log += i == 100   ? "an error in the middle\n"
             : i == 198 ? "ERROR near the end\n"
                        : "line " + std::to_string(i) + "\n";
    }
    dir_.write("agent.log", log);
    window_ = open();
    bar_ = window_->find_bar();
    view_ = window_->view();
    ASSERT_TRUE(wait_counted(view_));
  }
  // Runs one search and waits for its answer.
  template <typename Action>
  void search(Action action) {
    QSignalSpy finished(bar_, &FindBar::search_finished);
    action();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  }
  double found_line() const { return view_->line_number(view_->selection_start().line); }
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
  EXPECT_EQ(found_line(), 198);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("ERROR"));
  EXPECT_EQ(note(), QString());
  // On, round the end to the top.
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return); });
  EXPECT_EQ(found_line(), 0);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the top"));
  EXPECT_EQ(view_->verticalScrollBar()->value(), 0);
  search([&] { QTest::keyClick(view_, Qt::Key_F3); });
  EXPECT_EQ(found_line(), 100);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("error"));
  // Back, and round the start to the bottom.
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return, Qt::ShiftModifier); });
  EXPECT_EQ(found_line(), 0);
  search([&] { QTest::keyClick(view_, Qt::Key_F3, Qt::ShiftModifier); });
  EXPECT_EQ(found_line(), 198);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the bottom"));
  // Case: only line 100 writes it in lower case.
  search([&] { bar_->match_case()->setChecked(true); });
  EXPECT_EQ(found_line(), 100);
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return); });
  EXPECT_EQ(found_line(), 100);
  EXPECT_EQ(note(), QStringLiteral("Wrapped to the top"));
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("xyz")); });
  EXPECT_EQ(note(), QStringLiteral("No matches"));
  QTest::keyClick(bar_->field(), Qt::Key_Escape);
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_TRUE(view_->hasFocus());
}

// A regular expression finds with the same case rules; a wrong one is named under the field at
// once and searches nothing.
TEST_F(LogFindTest, ARegularExpressionFindsAndAWrongOneIsNamedAtOnce) {
  QTest::keyClick(view_, Qt::Key_F, Qt::ControlModifier);
  bar_->regular_expression()->setChecked(true);
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("^e\\w+ (at|near)")); });
  EXPECT_EQ(found_line(), 198);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("ERROR near"));
  search([&] { QTest::keyClick(bar_->field(), Qt::Key_Return); });
  EXPECT_EQ(found_line(), 0);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("Error at"));
  search([&] { bar_->match_case()->setChecked(true); });
  EXPECT_EQ(note(), QStringLiteral("No matches"));
  EXPECT_TRUE(bar_->error()->isHidden());
  QTest::keyClick(bar_->field(), Qt::Key_End);
  QTest::keyClicks(bar_->field(), QStringLiteral("("));
  EXPECT_FALSE(bar_->error()->isHidden());
  EXPECT_TRUE(bar_->error()->text().contains(QStringLiteral("missing closing parenthesis")))
      << bar_->error()->text().toStdString();
  EXPECT_TRUE(bar_->error()->text().contains(QStringLiteral("at character 17")))
      << bar_->error()->text().toStdString();
  EXPECT_FALSE(bar_->is_searching());
  QTest::keyClick(bar_->field(), Qt::Key_Backspace);
  EXPECT_TRUE(bar_->error()->isHidden());
}

TEST_F(LogFindTest, AMatchFarRightIsScrolledIntoView) {
  const std::string line = std::string(5000, '.') + "needle";
  dir_.write("agent.log", "x\n" + line + "\ny\n");
  window_->reload();
  bar_->open();
  search([&] { QTest::keyClicks(bar_->field(), QStringLiteral("NEEDLE")); });
  ASSERT_EQ(view_->selection_start().line, 2U);
  const double x =
      view_->geometry().x_of(*view_->line(2), 5000) + view_->text_left() - view_->scroll_x();
  EXPECT_GE(x, 0);
  EXPECT_LT(x, view_->viewport()->width());
}

// The filter shows the lines that hold a text with their count; Esc shows all lines again from
// the same place.
TEST_F(LogFindTest, TheFilterShowsOnlyMatchingLinesAndEscGoesBack) {
  LogFilterBar* filter = window_->filter_bar();
  const auto filter_by = [&](const QString& text) {
    QSignalSpy finished(filter, &LogFilterBar::filter_finished);
    filter->field()->selectAll();
    QTest::keyClicks(filter->field(), text);
    QTest::keyClick(filter->field(), Qt::Key_Return);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  };
  QTest::keyClick(view_, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(filter->isVisible());
  filter_by(QStringLiteral("error"));
  EXPECT_EQ(filter->count()->text(), QStringLiteral("3 lines"));
  EXPECT_EQ(text_at(view_, view_->first_visible_line()), "Error at the start");
  QTest::keyClick(view_, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(view_, Qt::Key_Down);
  EXPECT_EQ(text_at(view_, view_->caret().line), "an error in the middle");
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("Error at the start") + platform_line_break() +
                                        QStringLiteral("an error in the middle") +
                                        platform_line_break() +
                                        QStringLiteral("ERROR near the end"));
  // One line in the middle: Esc shows all lines again from it.
  filter_by(QStringLiteral("middle"));
  EXPECT_EQ(filter->count()->text(), QStringLiteral("1 line"));
  const std::uint64_t shown = view_->first_visible_line();
  EXPECT_EQ(text_at(view_, shown), "an error in the middle");
  QTest::keyClick(filter->field(), Qt::Key_Escape);
  EXPECT_FALSE(filter->isVisible());
  EXPECT_EQ(view_->filter(), nullptr);
  EXPECT_EQ(view_->first_visible_line(), shown);
  EXPECT_EQ(view_->line_number(shown), 100);
}

// Filters combine: show the lines with one text, hide those with another; a regular
// expression filters too, and a wrong one leaves what was shown and says what is wrong.
TEST_F(LogFindTest, FiltersShowAndHideCombinedWithRegularExpressions) {
  LogFilterBar* filter = window_->filter_bar();
  // Each change may start more than one pass (a removed row applies at once, Return again): the
  // count is final once the pass that stays has ended, when the count no longer shows its share.
  const auto applied = [&](auto change) {
    change();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return wait_until([&] { return !filter->count()->text().contains(QLatin1Char('%')); });
  };
  QTest::keyClick(view_, Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(applied([&] { QTest::keyClicks(filter->field(), QStringLiteral("error")); }));
  EXPECT_EQ(filter->count()->text(), QStringLiteral("3 lines"));
  FilterRow* second = filter->add_row();
  ASSERT_TRUE(second->field->hasFocus());
  second->hide_matching->setChecked(true);
  EXPECT_EQ(second->label->text(), QStringLiteral("Hide lines &with:"));
  ASSERT_TRUE(applied([&] { QTest::keyClicks(second->field, QStringLiteral("middle")); }));
  EXPECT_EQ(filter->count()->text(), QStringLiteral("2 lines"));
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view_->selected_text(), QStringLiteral("Error at the start") + platform_line_break() +
                                        QStringLiteral("ERROR near the end"));
  // Only "line 10" to "line 19", less "line 15".
  filter->rows()[0]->regex->setChecked(true);
  ASSERT_TRUE(applied([&] {
    filter->field()->setFocus();
    filter->field()->selectAll();
    QTest::keyClicks(filter->field(), QStringLiteral("^line 1\\d$"));
    second->field->selectAll();
    QTest::keyClicks(second->field, QStringLiteral("15"));
  }));
  EXPECT_EQ(filter->count()->text(), QStringLiteral("9 lines"));
  QTest::keyClicks(filter->field(), QStringLiteral("["));
  QTest::keyClick(filter->field(), Qt::Key_Return);
  EXPECT_FALSE(filter->rows()[0]->error->isHidden());
  EXPECT_EQ(view_->filter()->count(), 9U);
  // Removing the hiding filter shows those lines again.
  QTest::keyClick(filter->field(), Qt::Key_Backspace);
  ASSERT_TRUE(applied([&] { second->remove->click(); }));
  EXPECT_EQ(filter->rows().size(), 1U);
  EXPECT_EQ(filter->count()->text(), QStringLiteral("10 lines"));
}

TEST_F(LogWindowTest, ReloadFollowsTheEndKeepsItsPlaceOrShowsAShrunkLog) {
  dir_.write("agent.log", numbered_lines(300, 40));
  LogWindow* window = open();
  LogView* view = window->view();
  const logs::LogFile* first = view->log();
  // At the end: follows to the new end, reading only what was added.
  append(numbered_lines(100, 40, 300));
  QTest::keyClick(view, Qt::Key_F5);
  EXPECT_EQ(view->log(), first);
  ASSERT_TRUE(wait_counted(view));
  EXPECT_DOUBLE_EQ(view->log()->line_count(), 401);
  EXPECT_TRUE(view->is_at_end());
  // Elsewhere: stays.
  view->verticalScrollBar()->setValue(10);
  const std::uint64_t top = view->first_visible_line();
  append(numbered_lines(100, 40, 400));
  window->reload();
  ASSERT_TRUE(wait_counted(view));
  EXPECT_DOUBLE_EQ(view->log()->line_count(), 501);
  EXPECT_EQ(view->first_visible_line(), top);
  // Cut short: the short new log shows, and says so.
  dir_.write("agent.log", "fresh\n");
  window->reload();
  EXPECT_EQ(window->status_line()->text(),
            QStringLiteral("The log was truncated; it is shown anew."));
  EXPECT_EQ(view->first_visible_line(), 0U);
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selected_text(), QStringLiteral("fresh") + platform_line_break());
}

// F5 while the agent rotates its log (the name missing for a moment) keeps what was shown and
// says why; the next F5 shows the new file.
TEST_F(LogWindowTest, ReloadDuringARotationKeepsWhatWasShown) {
  dir_.write("agent.log", numbered_lines(50, 40));
  LogWindow* window = open();
  LogView* view = window->view();
  const std::vector<std::string> before = visible_texts(view);
  std::filesystem::rename(dir_.file("agent.log"), dir_.file("agent.1.log"));
  window->reload();
  EXPECT_EQ(visible_texts(view), before);
  EXPECT_TRUE(window->status_line()->text().contains(QStringLiteral("missing for now")));
  dir_.write("agent.log", "after the rotation\n");
  window->reload();
  EXPECT_EQ(visible_texts(view).front(), "after the rotation");
}

// Follow: appended lines appear at the end, a rotation and a truncation are noticed, said and
// followed in the new file. The window's poll is called directly: no timer is waited for.
TEST_F(LogWindowTest, FollowsAppendsRotationAndTruncation) {
  dir_.write("agent.log", numbered_lines(100, 40));
  LogWindow* window = open();
  LogView* view = window->view();
  window->set_poll_interval(60'000);
  window->follow_box()->setChecked(true);
  append("appended line\r\n");
  window->poll();
  EXPECT_EQ(visible_texts(view).end()[-2], "appended line");
  EXPECT_TRUE(view->is_at_end());
  // Scrolled up, the view keeps its place.
  view->verticalScrollBar()->setValue(0);
  append("another\r\n");
  window->poll();
  EXPECT_EQ(view->first_visible_line(), 0U);
  view->scroll_to_end();
  // Rotated: renamed away, a new file started.
  std::filesystem::rename(dir_.file("agent.log"), dir_.file("agent.1.log"));
  window->poll();
  EXPECT_TRUE(window->status_line()->text().contains(QStringLiteral("missing for now")));
  dir_.write("agent.log", "first of the new file\n");
  window->poll();
  EXPECT_EQ(window->status_line()->text(),
            QStringLiteral("The log was rotated; following the new file."));
  EXPECT_EQ(visible_texts(view).front(), "first of the new file");
  append("second of the new file\n");
  window->poll();
  EXPECT_EQ(visible_texts(view).end()[-2], "second of the new file");
  // Truncated in place.
  dir_.write("agent.log", "cut\n");
  window->poll();
  EXPECT_EQ(window->status_line()->text(),
            QStringLiteral("The log was truncated; it is shown anew."));
  EXPECT_EQ(visible_texts(view).front(), "cut");
  window->follow_box()->setChecked(false);
}

TEST_F(LogWindowTest, AUtf16LogIsShownDecodedAndSaysSo) {
  std::string log("\xFF\xFE", 2);
  std::string encoded;
  ASSERT_TRUE(
      logs::encode("\xC3\x9C"
                   "berpr\xC3\xBC"
                   "fung\r\nzweite Zeile\r\n",
                   logs::Encoding::utf16le, encoded));
  dir_.write("agent.log", log + encoded);
  LogWindow* window = open();
  LogView* view = window->view();
  EXPECT_EQ(window->encoding_label()->text(), QStringLiteral("UTF-16 LE"));
  const std::vector<std::string> shown = visible_texts(view);
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0],
            "\xC3\x9C"
            "berpr\xC3\xBC"
            "fung");
  EXPECT_EQ(shown[1], "zweite Zeile");
  // Found in its own encoding, ignoring case.
  QSignalSpy finished(window->find_bar(), &FindBar::search_finished);
  window->find_bar()->open();
  // Typed as a whole (the test's key clicks take ASCII only).
  window->find_bar()->field()->setText(
      QString::fromUtf8("\xC3\xBC"
                        "BERPR"));
  emit window->find_bar()->field()->textEdited(window->find_bar()->field()->text());
  ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  EXPECT_EQ(view->selected_text(), QString::fromUtf8("\xC3\x9C"
                                                     "berpr"));
}

TEST_F(LogWindowTest, AUtf8LogWithoutAByteOrderMarkIsShownAsUtf8) {
  dir_.write("agent.log", "caf\xC3\xA9 au lait\n");
  LogWindow* window = open();
  EXPECT_EQ(window->encoding_label()->text(), QStringLiteral("UTF-8"));
  EXPECT_EQ(text_at(window->view(), 0), "caf\xC3\xA9 au lait");
}

// The newest lines show before the rest of a log is counted; the bar stands at its end, the
// progress shows, and the GUI thread is free meanwhile (a timer keeps firing).
TEST_F(LogWindowTest, TheEndShowsAtOnceWhileTheRestIsCounted) {
  dir_.write("agent.log", numbered_lines(200'000, 60));
  logs::Indexer::hold_workers(true);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(1);
  LogWindow* window = open();
  LogView* view = window->view();
  ASSERT_TRUE(wait_until([&ticks] { return ticks >= 5; }));
  EXPECT_FALSE(view->log()->index_numbers().complete());
  EXPECT_EQ(visible_texts(view).end()[-2].substr(0, 40),
            numbered_lines(1, 60, 199'999).substr(0, 40));
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  EXPECT_TRUE(window->progress_line()->text().startsWith(QStringLiteral("Counting lines")));
  // The count is estimated meanwhile, and exact at the end of the log.
  EXPECT_NEAR(view->log()->line_count(), 200'001, 200);
  logs::Indexer::hold_workers(false);
  ASSERT_TRUE(wait_until([&] { return window->progress_line()->text().isEmpty(); }));
  EXPECT_DOUBLE_EQ(view->log()->line_count(), 200'001);
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

// The bar dragged into a part not counted yet lands on the line the bytes there hold, and the
// lines around it can be walked.
TEST_F(LogWindowTest, TheBarJumpsIntoAPartNotCountedYet) {
  dir_.write("agent.log", numbered_lines(200'000, 60));
  logs::Indexer::hold_workers(true);
  LogView* view = open()->view();
  QScrollBar* bar = view->verticalScrollBar();
  bar->setSliderDown(true);
  bar->setValue(bar->maximum() / 2);
  bar->setSliderDown(false);
  const std::uint64_t top = view->first_visible_line();
  EXPECT_EQ(top % 62, 0U);  // a line's start
  const double line = static_cast<double>(top / 62);
  EXPECT_NEAR(line, bar->maximum() / 2.0, 500);
  EXPECT_EQ(text_at(view, top).substr(0, 40),
            numbered_lines(1, 60, static_cast<int>(line)).substr(0, 40));
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_GT(view->first_visible_line(), top);
  logs::Indexer::hold_workers(false);
  ASSERT_TRUE(wait_counted(view));
  // Once counted the bar shows exactly where the view is.
  EXPECT_EQ(bar->value(), static_cast<int>(view->first_visible_line() / 62));
}

}  // namespace
}  // namespace vyn::app
