#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>

#include "config_app/elided_label.h"
#include "config_app/window_status.h"
#include "service/config.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vyn::app {
namespace {

using remote::StatusLabel;

// The traffic figure, longer than the window is wide, is shown whole on two lines (cut short with
// "…" only should even a line be too long); the rows do not move sideways as figures of other
// lengths arrive, and a screen reader reads each figure once, with its caption.
TEST(StatusRowsTest, ALongTrafficFigureGoesOnTwoLinesAndTheRowsStayStill) {
  vyn::test::TempDir dir;
  // Nobody listens on port 1: the panel shows its reset texts.
  dir.write("config.ini", "[DEFAULT]\nstatus_port = 1\n");
  const service::Config config(service::ConfigLocation::for_file(dir.file("config.ini")));
  QWidget top;
  auto* container = new QWidget(&top);
  top.setFixedWidth(360);
  auto* outer = new QGridLayout(&top);
  outer->addWidget(container, 0, 0);
  StatusWindow window(container, config);
  top.show();
  QLabel* network = window.value_label(StatusLabel::network);
  auto* elided = qobject_cast<ElidedLabel*>(network);
  ASSERT_NE(elided, nullptr);
  ASSERT_TRUE(vyn::test::wait_until([network] { return !network->text().isEmpty(); }));
  ASSERT_EQ(network->text(), QStringLiteral("N/A"));
  EXPECT_EQ(network->accessibleName(), QStringLiteral("Network: N/A"));
  EXPECT_EQ(network->toolTip(), QString());  // no description that repeats the name
  auto* grid = qobject_cast<QGridLayout*>(container->layout());
  const auto caption_x = [&] {
    grid->activate();
    return grid->itemAtPosition(3, 0)->widget()->x();
  };
  const int before = caption_x();
  const int one_line = network->height();
  const QString month = QStringLiteral("3GB 512MB 17KB 9B sent, 12GB 87MB 645KB 310B recd");
  network->setText(month);
  window.value_label(StatusLabel::runtime)->setText(QStringLiteral("31 day 4 hr 12 min 9 sec"));
  for (int pass = 0; pass < 5; ++pass) QApplication::processEvents();  // layouts, inside out
  EXPECT_EQ(caption_x(), before);
  EXPECT_LE(network->geometry().right(), container->width());
  EXPECT_EQ(network->text(), month);
  EXPECT_EQ(elided->shown_text(),
            QStringLiteral("3GB 512MB 17KB 9B sent,\n12GB 87MB 645KB 310B recd"));
  EXPECT_GE(network->height(), 2 * network->fontMetrics().lineSpacing());
  EXPECT_GT(network->height(), one_line);

  // A short figure goes back to one line; one without the break is cut short.
  network->setText(QStringLiteral("1KB sent, 2KB recd"));
  EXPECT_EQ(elided->shown_text(), QStringLiteral("1KB sent, 2KB recd"));
  const QString endless(200, QLatin1Char('9'));
  network->setText(endless);
  EXPECT_TRUE(elided->shown_text().endsWith(QStringLiteral("\u2026")));
}

}  // namespace
}  // namespace vyn::app
