#include "config_app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace vyn::app {

ElidedLabel::ElidedLabel(const QString& reserve, QWidget* parent)
    : QLabel(parent), reserve_(reserve) {}

QSize ElidedLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = fontMetrics().horizontalAdvance(reserve_) + margins.left() + margins.right();
  return {width, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
          QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown_text() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), shown_text(), foregroundRole());
}

}  // namespace vyn::app
