/*
 * Draws error marks over a scroll bar's groove at shares of its height. set_marks rounds each
 * share to a whole pixel of the bar, drops repeats and repaints only when the marks change.
 * paintEvent draws the standard bar first and then a two-pixel line for each mark across the
 * middle of the groove.
 */
#include "config_app/level_scroll_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "config_app/level_style.h"

namespace vyn::app {

void LevelScrollBar::set_marks(const std::vector<double>& shares) {
  // One mark a pixel of the bar at most, however many errors the log holds.
  const double pixels = std::max(1, height());
  std::vector<double> marks;
  for (const double share : shares) {
    // For example, with a height of 200, the shares 0.501 and 0.503 both round to 100/200 = 0.5
    // and make one mark. Only a mark equal to the one before it is dropped.
    const double snapped = std::round(share * pixels) / pixels;
    if (marks.empty() || marks.back() != snapped) marks.push_back(snapped);
  }
  // Unchanged marks skip the repaint.
  if (marks == marks_) return;
  marks_ = std::move(marks);
  update();
}

void LevelScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (marks_.empty()) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
  QPainter painter(this);
  const QColor colour = level_colour(logs::Level::error, palette());
  // The mark is inset by a fifth of the groove's width on each side, and by at least one pixel.
  const int inset = std::max(1, groove.width() / 5);
  for (const double share : marks_) {
    // Using groove.height() - 2 keeps a mark at share 1 inside the groove, because its 2-pixel
    // line then ends on the groove's last pixel.
    const int y = groove.top() + static_cast<int>(std::lround(share * (groove.height() - 2)));
    painter.fillRect(QRect(groove.left() + inset, y, groove.width() - 2 * inset, 2), colour);
  }
}

}  // namespace vyn::app
