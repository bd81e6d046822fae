#include <gtest/gtest.h>

#include <QGridLayout>

#include "config_app/elided_label.h"
#include "config_app/window_status.h"
#include "service/config.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vyn::app {
namespace {

using remote::StatusLabel;

// A figure longer than there is room for is cut short with "…" and whole in the tooltip; the
// rows do not move sideways as figures of other lengths arrive.
TEST(StatusRowsTest, ALongFigureIsElidedAndTheRowsStayStill) {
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
  ASSERT_NE(qobject_cast<ElidedLabel*>(network), nullptr);
  ASSERT_TRUE(vyn::test::wait_until([network] { return !network->text().isEmpty(); }));
  ASSERT_EQ(network->text(), QStringLiteral("N/A"));
  EXPECT_EQ(network->toolTip(), QStringLiteral("N/A"));
  auto* grid = qobject_cast<QGridLayout*>(container->layout());
  const auto caption_x = [&] {
    grid->activate();
    return grid->itemAtPosition(3, 0)->widget()->x();
  };
  const int before = caption_x();
  const QString month = QStringLiteral("3GB 512MB 17KB 9B sent, 12GB 87MB 645KB 310B recd");
  network->setText(month);
  window.value_label(StatusLabel::runtime)->setText(QStringLiteral("31 day 4 hr 12 min 9 sec"));
  EXPECT_EQ(caption_x(), before);
  EXPECT_LE(network->geometry().right(), container->width());
  EXPECT_EQ(network->text(), month);
  const QString shown = static_cast<ElidedLabel*>(network)->shown_text();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << shown.toStdString();
  EXPECT_TRUE(month.startsWith(shown.chopped(1)));
}

}  // namespace
}  // namespace vyn::app
