#pragma once

#include <QScrollBar>
#include <vector>

namespace vyn::app {

// A vertical scroll bar that marks where the lines of errors are, each at its share of the
// lines (0 at the top, 1 at the bottom), drawn over the groove.
class LevelScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit LevelScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

  // Marks at these shares (repeats within one pixel are drawn once).
  void set_marks(const std::vector<double>& shares);
  const std::vector<double>& marks() const { return marks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> marks_;
};

}  // namespace vyn::app
