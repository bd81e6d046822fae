// The main window's placement, size and title, and the order and texts of its grids.
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>

#include "config_app/window_placement.h"
#include "support/case_name.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

struct PlacementCase {
  const char* name;
  QSize screen;
  QPoint expected;
};

class CentredPosition : public testing::TestWithParam<PlacementCase> {};

// The expected points equal (screen − 350×535) / 2 in C++ integer division, which truncates toward
// zero. For example, 1280×1024 gives (930/2, 489/2) = (465, 244), and a screen 300 wide gives
// −50/2 = −25.
TEST_P(CentredPosition, HalvesTheDifferenceTruncatingTowardZero) {
  EXPECT_EQ(app::centred_position(GetParam().screen), GetParam().expected);
}

// The last three cases sit around the window size. For 349×534 the differences are −1 and −1, and
// −1/2 truncates to 0 where flooring would give −1. For 347×532, −3/2 gives −1. For 351×536, 1/2
// gives 0.
INSTANTIATE_TEST_SUITE_P(Screens, CentredPosition,
                         testing::Values(PlacementCase{"Screen1280x1024", {1280, 1024}, {465, 244}},
                                         PlacementCase{"Screen1366x768", {1366, 768}, {508, 116}},
                                         PlacementCase{"Screen1920x1080", {1920, 1080}, {785, 272}},
                                         PlacementCase{
                                             "NarrowerThanTheWindow", {300, 1024}, {-25, 244}},
                                         PlacementCase{"OnePixelNarrower", {349, 534}, {0, 0}},
                                         PlacementCase{"ThreePixelsSmaller", {347, 532}, {-1, -1}},
                                         PlacementCase{"OnePixelWider", {351, 536}, {0, 0}}),
                         CaseName());

class LayoutTest : public WindowFixture {};

// The widget at (row, column) of `parent`'s grid, or null.
QWidget* at(QWidget* parent, int row, int column) {
  // This is null when the widget has no layout or its layout is not a grid. The item is null for
  // an empty cell, and widget() is null when the cell holds a spacer or a nested layout.
  auto* grid = qobject_cast<QGridLayout*>(parent->layout());
  if (!grid) return nullptr;
  QLayoutItem* item = grid->itemAtPosition(row, column);
  return item ? item->widget() : nullptr;
}

// A text as shown: the "&" that marks a mnemonic is not drawn.
QString shown(QString text) { return text.remove(QLatin1Char('&')); }

// A placeholder rather than null, so a wrong cell fails the comparison with readable text instead
// of dereferencing null.
QString label_text(QWidget* widget) {
  auto* label = qobject_cast<QLabel*>(widget);
  return label ? shown(label->text()) : QStringLiteral("<not a label>");
}

TEST_F(LayoutTest, FixedSizeCentredWithTitleAndIcon) {
  start();
  QWidget* const window = master();
  ASSERT_NE(window, nullptr);
  // Equal minimum, maximum and actual size mean the window cannot be resized.
  EXPECT_EQ(window->minimumSize(), QSize(350, 535));
  EXPECT_EQ(window->maximumSize(), QSize(350, 535));
  EXPECT_EQ(window->size(), QSize(350, 535));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("VYN Agent Configuration Manger"));
  // The position is checked against whatever primary screen the offscreen platform reports, so the
  // test does not depend on a particular screen size.
  EXPECT_EQ(window->pos(),
            app::centred_position(QGuiApplication::primaryScreen()->geometry().size()));
  // The build puts vyn.ico beside the executables, this test's included.
  EXPECT_FALSE(master()->windowIcon().isNull());
}

// This test never calls start(); it only loads the icon file the program would use.
TEST_F(LayoutTest, TheIconHoldsEverySizeTheDesktopAsksFor) {
  const QString path = app::program_icon_path();
  ASSERT_FALSE(path.isEmpty());
  const QList<QSize> sizes = QIcon(path).availableSizes();
  for (int size : {16, 32, 48, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  }
}

TEST_F(LayoutTest, RegionsAndFormInTheirOrder) {
  start();
  // The window's grid stacks the three regions in column 0, as rows 0, 1 and 2.
  QWidget* server = at(master(), 0, 0);
  QWidget* agent = at(master(), 1, 0);
  QWidget* buttons = at(master(), 2, 0);
  ASSERT_TRUE(server && agent && buttons);
  EXPECT_EQ(server->objectName(), QStringLiteral("server_frame"));
  EXPECT_EQ(agent->objectName(), QStringLiteral("agent_frame"));
  EXPECT_EQ(buttons->objectName(), QStringLiteral("button_frame"));

  EXPECT_EQ(label_text(at(server, 0, 0)), QStringLiteral("Service Management"));
  auto* panel = qobject_cast<QFrame*>(at(server, 1, 0));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->frameShape(), QFrame::Box);
  EXPECT_EQ(panel->lineWidth(), 1);

  EXPECT_EQ(label_text(at(agent, 0, 0)), QStringLiteral("Agent Configuration"));
  QWidget* container = at(agent, 1, 0);
  ASSERT_NE(container, nullptr);
  // "Save" belongs to the agent region's grid at row 10, not to the button region, which holds
  // only "Exit".
  EXPECT_EQ(at(agent, 10, 0), button("save"));
  EXPECT_EQ(at(buttons, 0, 0), button("exit"));
  EXPECT_EQ(shown(button("save")->text()), QStringLiteral("Save"));
  EXPECT_EQ(shown(button("exit")->text()), QStringLiteral("Exit"));

  // The form is a grid nested at (0, 0) of the container's grid, inside the agent region.
  QWidget* form = at(container, 0, 0);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(at(form, 0, 0)->height(), 5);  // the spacer above the first row
  const std::pair<const char*, const char*> rows[] = {
      {"Agent ID", "id"},           {"Agent Key", "password"},
      {"Database Host", "db_host"}, {"Database Name", "db_database"},
      {"Database User", "db_user"}, {"Database Password", "db_password"}};
  // Row 0 holds the spacer, so the six labelled rows are 1 to 6, with labels in column 1 and
  // entries in column 2.
  int row = 1;
  for (const auto& [label, field] : rows) {
    EXPECT_EQ(label_text(at(form, row, 1)), QString::fromLatin1(label)) << row;
    EXPECT_EQ(at(form, row, 2), entry(field)) << row;
    ++row;
  }
  // Row 7, the one after the last entry, puts the test button in the entries' column.
  EXPECT_EQ(at(form, 7, 2), button("test_database_connection"));
  EXPECT_EQ(shown(button("test_database_connection")->text()),
            QStringLiteral("Test Database Connection"));
}

// Where the widgets land once laid out: what the administrator actually sees.
TEST_F(LayoutTest, WidgetsLandWhereTheGridPutsThem) {
  start();
  // Maps the widget's top-left corner into the master window's coordinates and keeps its size, so
  // positions from different nested grids can be compared.
  const auto in_window = [this](QWidget* widget) {
    return QRect(widget->mapTo(master(), QPoint(0, 0)), widget->size());
  };
  const QRect form = in_window(master()->findChild<QFrame*>(QStringLiteral("agent_form")));
  const QRect save = in_window(button("save"));
  const QRect exit = in_window(button("exit"));
  const QRect test = in_window(button("test_database_connection"));

  // Regions are 10 pixels in from the window's sides; "Save" right below the form, at its right.
  EXPECT_EQ(form.left(), 10);
  // QRect::right() is left + width − 1, so the last pixel column 10 in from a 350-wide window is
  // 339.
  EXPECT_EQ(form.right(), 350 - 10 - 1);
  EXPECT_EQ(save.right(), form.right());
  // The top of "Save" is the pixel row just after the form's bottom, with no gap between them.
  EXPECT_EQ(save.top(), form.bottom() + 1);
  // "Exit" keeps 8 pixels from the right and bottom edges.
  EXPECT_EQ(exit.right(), 350 - 8 - 1);
  EXPECT_EQ(exit.bottom(), 535 - 8 - 1);

  // Labels right-aligned against the entries, entries in one column, left-aligned.
  const int entries_left = in_window(entry("id")).left();
  for (const char* field : {"id", "password", "db_host", "db_database", "db_user", "db_password"}) {
    const QRect box = in_window(entry(field));
    EXPECT_EQ(box.left(), entries_left) << field;
    // Every entry must end above the test button, which keeps the six rows ahead of row 7 on
    // screen too.
    EXPECT_LT(box.bottom(), test.top()) << field;
  }
  EXPECT_EQ(test.left(), entries_left);
  EXPECT_LE(test.right(), form.right());
}

}  // namespace
}  // namespace vyn::test
