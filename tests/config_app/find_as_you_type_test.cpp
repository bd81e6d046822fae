// Search as one types: from the end of the log it finds the newest match, and a search that went
// round an end says so until the next step.
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "config_app/find_bar.h"
#include "log_window_fixture.h"

namespace vyn::app::test {
namespace {

class FindAsYouTypeTest : public LogWindowTest {
 protected:
  void SetUp() override {
    // "an error" on lines 10 and 150 of 400, far from the end the view opens at.
    std::string log;
    for (int i = 0; i < 400; ++i) {
      log += i == 10 || i == 150 ? "an error on line " + std::to_string(i) + "\n"
                                 : "line " + std::to_string(i) + "\n";
    }
    dir_.write("agent.log", log);
    LogWindow* window = open();
    bar_ = window->find_bar();
    view_ = window->view();
    ASSERT_TRUE(wait_counted(view_));
  }
  // Keys typed (or pressed) into the bar's field, and the search they start seen to its end.
  template <typename Keys>
  void in_field(Keys keys) {
    QSignalSpy ended(bar_, &FindBar::search_finished);
    keys(bar_->field());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(5000));
    while (bar_->is_searching()) ASSERT_TRUE(ended.wait(5000));
  }
  void type(const QString& text) {
    in_field([&text](QLineEdit* field) { QTest::keyClicks(field, text); });
  }
  // Where the match stands (its line number) and the bar's note.
  std::pair<double, QString> found() const {
    return {view_->line_number(view_->selection_start().line), bar_->note()->text()};
  }

  FindBar* bar_ = nullptr;
  LogView* view_ = nullptr;
};

const QString no_note;
const QString wrapped = QStringLiteral("Wrapped to the top");

TEST_F(FindAsYouTypeTest, FromTheEndTheNewestMatchComesFirst) {
  ASSERT_TRUE(view_->is_at_end());
  bar_->open();
  type(QStringLiteral("error"));
  EXPECT_EQ(found(), std::pair(150.0, no_note));
  // Typing on keeps to that match while it still matches.
  type(QStringLiteral(" on line 1"));
  EXPECT_EQ(found(), std::pair(150.0, no_note));
  type(QStringLiteral("0"));  // only line 10 holds "error on line 10"
  EXPECT_EQ(found(), std::pair(10.0, no_note));
}

TEST_F(FindAsYouTypeTest, ARoundOfTheEndIsSaidUntilTheNextStep) {
  view_->select({0, 0}, {0, 0});  // the top in sight: typing searches forward from there
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum() / 2);
  ASSERT_FALSE(view_->is_at_end());
  ASSERT_GT(view_->line_number(view_->first_visible_line()), 150);
  bar_->open();
  type(QStringLiteral("an"));
  EXPECT_EQ(found(), std::pair(10.0, wrapped));
  type(QStringLiteral(" error"));  // searched on from line 10: still past the end
  EXPECT_EQ(found(), std::pair(10.0, wrapped));
  in_field([](QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); });
  EXPECT_EQ(found(), std::pair(150.0, no_note));
}

}  // namespace
}  // namespace vyn::app::test
