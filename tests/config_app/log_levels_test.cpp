#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <memory>

#include "config_app/level_scroll_bar.h"
#include "config_app/level_style.h"
#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "log_window_fixture.h"

namespace vyn::app {
namespace {

using test::LogWindowTest;
using test::numbered_lines;

QPalette palette_of(QColor base, QColor text, QColor window) {
  QPalette palette(window);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::WindowText, text);
  return palette;
}

// Every level reads on light, dark and high-contrast palettes, and the graver ones stand apart
// from plain text.
TEST(LevelStyleTest, LevelColoursReadOnEveryPalette) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  struct Case {
    const char* name;
    QPalette palette;
    double least;
  } cases[] = {
      {"light", fusion->standardPalette(), 4.5},
      {"dark", palette_of(QColor(30, 30, 30), QColor(220, 220, 220), QColor(45, 45, 45)), 4.5},
      {"high contrast black", palette_of(Qt::black, Qt::white, Qt::black), 7},
      {"high contrast white", palette_of(Qt::white, Qt::black, Qt::white), 7},
      {"high contrast yellow", palette_of(Qt::black, Qt::yellow, Qt::black), 7},
  };
  for (const Case& c : cases) {
    const QColor base = c.palette.color(QPalette::Base);
    for (const logs::Level level : {logs::Level::debug, logs::Level::info, logs::Level::warning,
                                    logs::Level::error, logs::Level::critical}) {
      const QColor colour = level_colour(level, c.palette);
      EXPECT_GE(contrast_ratio(colour, base), level == logs::Level::debug ? 4.5 : c.least)
          << c.name << " " << logs::level_name(level);
    }
    const QColor text = c.palette.color(QPalette::Text);
    const QColor error = level_colour(logs::Level::error, c.palette);
    const QColor warning = level_colour(logs::Level::warning, c.palette);
    EXPECT_NE(error, text) << c.name;
    EXPECT_NE(warning, error) << c.name;
    EXPECT_GT(error.redF(), error.greenF() + 0.2F) << c.name;
  }
  // Never colour alone: each level graver than INFO has a mark of its own.
  EXPECT_EQ(level_mark(logs::Level::error), QStringLiteral("E"));
  EXPECT_EQ(level_mark(logs::Level::critical), QStringLiteral("C"));
  EXPECT_EQ(level_mark(logs::Level::warning), QStringLiteral("W"));
  EXPECT_TRUE(level_mark(logs::Level::info).isEmpty());
}

// The colour of the view's pixels at a point.
QColor pixel(LogView* view, QPoint at) { return view->viewport()->grab().toImage().pixelColor(at); }

TEST_F(LogWindowTest, AnErrorsLinesAreDrawnInItsColourWithItsMarkInTheMargin) {
  dir_.write("agent.log",
             "2026-12-15 09:41:07,123 INFO starting\n"
             "2026-12-15 09:41:07,500 ERROR no database\n"
             "Traceback (most recent call last):\n"
             "  File \"agent.py\", line 3\n"
             "2026-12-15 09:41:08,000 INFO next\n");
  LogView* view = open()->view();
  view->scroll_to_end();
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  const int row = static_cast<int>(std::ceil(QFontMetricsF(view->font()).lineSpacing()));
  const QRgb error = level_colour(logs::Level::error, view->palette()).rgb();
  // The traceback's lines have the error's bar in the margin, the INFO lines nothing there.
  const int bar_x = LogView::margin + (view->text_left() - LogView::margin - 4) / 2;
  for (const int traceback_row : {2, 3}) {
    EXPECT_EQ(pixel(view, {bar_x, LogView::margin + traceback_row * row + row / 2}).rgb(), error)
        << traceback_row;
  }
  const QImage image = view->viewport()->grab().toImage();
  const auto margin_has = [&](int line, QRgb colour) {
    for (int y = LogView::margin + line * row; y < LogView::margin + (line + 1) * row; ++y) {
      for (int x = 0; x < view->text_left(); ++x) {
        if (image.pixel(x, y) == colour) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(margin_has(1, error));   // the mark "E"
  EXPECT_FALSE(margin_has(0, error));  // INFO
  EXPECT_FALSE(margin_has(4, error));
  // The error's text is drawn in its colour (red, whatever the font's smoothing does to thin
  // strokes), the INFO line's in the text colour.
  const auto text_is_red = [&](int line) {
    for (int y = LogView::margin + line * row; y < LogView::margin + (line + 1) * row; ++y) {
      for (int x = view->text_left(); x < view->viewport()->width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 120 && c.red() > c.green() + 80 && c.red() > c.blue() + 80) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(text_is_red(1));
  EXPECT_TRUE(text_is_red(3));
  EXPECT_FALSE(text_is_red(0));
}

// F8 goes to the next warning or worse across the part not counted yet, Shift+F8 back, with a
// note when there is none; the scroll bar marks the errors counted so far.
TEST_F(LogWindowTest, F8StepsThroughWarningsAndErrorsCountedOrNot) {
  std::string log = numbered_lines(10, 60);
  const std::uint64_t warning = log.size();
  log += "2026-12-15 04:48:22,000 WARNING disk almost full\r\n";
  log += numbered_lines(100'000, 60, 10);
  const std::uint64_t error = log.size();
  log += "2026-12-15 04:48:23,000 ERROR no database\r\n";
  log += numbered_lines(10, 60, 100'010);
  dir_.write("agent.log", log);
  logs::Indexer::hold_workers(true);
  LogWindow* window = open();
  LogView* view = window->view();
  const auto press = [&](Qt::KeyboardModifiers modifiers) {
    QSignalSpy found(view, &LogView::graver_found);
    QTest::keyClick(view, Qt::Key_F8, modifiers);
    EXPECT_TRUE(found.count() > 0 || found.wait(10000));
    return view->caret().line;
  };
  // Before the count reached them, the error in the tail is marked already.
  EXPECT_EQ(view->level_bar()->marks().size(), 1U);
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_FALSE(view->log()->counted(warning + 1'000'000));
  EXPECT_EQ(press(Qt::NoModifier), warning);
  EXPECT_EQ(window->status_line()->text(), QStringLiteral("WARNING at line 11."));
  EXPECT_EQ(press(Qt::NoModifier), error);
  EXPECT_TRUE(window->status_line()->text().startsWith(QStringLiteral("ERROR at line")));
  EXPECT_EQ(press(Qt::NoModifier), error);
  EXPECT_EQ(window->status_line()->text(), QStringLiteral("No warning or error below the caret."));
  EXPECT_EQ(press(Qt::ShiftModifier), warning);
  EXPECT_EQ(press(Qt::ShiftModifier), warning);
  EXPECT_EQ(window->status_line()->text(), QStringLiteral("No warning or error above the caret."));
  logs::Indexer::hold_workers(false);
  ASSERT_TRUE(test::LogWindowTest::wait_counted(view));
  ASSERT_EQ(view->level_bar()->marks().size(), 1U);
  EXPECT_NEAR(view->level_bar()->marks()[0], 100'011.0 / 100'032, 0.01);
}

}  // namespace
}  // namespace vyn::app
