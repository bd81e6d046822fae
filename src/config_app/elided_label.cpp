/*
 * Draws the label's text itself through lines(). When the text is too wide, lines() splits it
 * after break_after_ and elides each part at the current width. sizeHint asks for the reserve
 * text's width and one line height per part, so the height follows the split. resizeEvent asks the
 * layout again when the width changes, because that can change the number of lines.
 */
#include "config_app/elided_label.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

namespace vyn::app {

ElidedLabel::ElidedLabel(const QString& reserve, QWidget* parent, const QString& break_after)
    : QLabel(parent), reserve_(reserve), break_after_(break_after) {}

QSize ElidedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = fontMetrics().horizontalAdvance(reserve_) + margins.left() + margins.right();
  const auto count = static_cast<int>(lines().size());
  // Example: two parts at a line spacing of 16, with top and bottom margins of 2, ask for 36
  // pixels, never less than QLabel's own hint.
  const int height = count * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
  return {width, std::max(height, QLabel::sizeHint().height())};
}

QSize ElidedLabel::minimumSizeHint() const {
  // The label can shrink to one ellipsis wide, but never below its preferred height.
  return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), sizeHint().height()};
}

QStringList ElidedLabel::lines() const {
  const int room = contentsRect().width();
  const QString whole = text();
  QStringList parts{whole};
  const auto cut = break_after_.isEmpty() ? -1 : whole.indexOf(break_after_);
  // Before the first layout the label has no width yet: one line, as asked for.
  if (cut >= 0 && room > 0 && fontMetrics().horizontalAdvance(whole) > room) {
    const auto end_of_first = cut + break_after_.size();
    parts = {whole.left(end_of_first).trimmed(), whole.mid(end_of_first).trimmed()};
  }
  for (QString& part : parts) part = fontMetrics().elidedText(part, Qt::ElideRight, room);
  return parts;
}

QString ElidedLabel::shown_text() const { return lines().join(QLatin1Char('\n')); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // The number of lines depends on the width: the layout asks again for the height.
  if (!break_after_.isEmpty() && event->oldSize().width() != event->size().width()) {
    updateGeometry();
  }
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown_text(), foregroundRole());
}

}  // namespace vyn::app
