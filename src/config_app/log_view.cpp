#include "config_app/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vyn::app {
namespace {

QString decoded_line(const logs::LogText& text, std::size_t index) {
  return QString::fromStdString(text.line(index));
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  const QFontMetrics metrics(font());
  line_height_ = std::max(1, metrics.lineSpacing());
  char_width_ = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

void LogView::set_text(logs::LogText text) {
  text_ = std::move(text);
  anchor_ = cursor_ = Position{};
  update_scroll_ranges();
  viewport()->update();
}

int LogView::visible_lines() const {
  return std::max(1, (viewport()->height() - 2 * margin_) / line_height_);
}

void LogView::update_scroll_ranges() {
  const int lines = static_cast<int>(std::min<std::size_t>(text_.line_count(), INT32_MAX));
  verticalScrollBar()->setRange(0, std::max(0, lines - visible_lines()));
  verticalScrollBar()->setPageStep(visible_lines());
  verticalScrollBar()->setSingleStep(1);
  const qint64 width = static_cast<qint64>(text_.widest_line_columns()) * char_width_ + 2 * margin_;
  const qint64 spare = width - viewport()->width();
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(spare, 0, INT32_MAX)));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(char_width_ * 4);
}

void LogView::scroll_to_end() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  const QString last = decoded_line(text_, text_.line_count() - 1);
  const int end_x = static_cast<int>(last.size()) * char_width_ + 2 * margin_;
  horizontalScrollBar()->setValue(std::max(0, end_x - viewport()->width()));
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_ranges();
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& colors = palette();
  const int x0 = margin_ - horizontalScrollBar()->value();
  const int ascent = QFontMetrics(font()).ascent();
  const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
  const std::size_t last = std::min(text_.line_count(), first + visible_lines() + 1);
  for (std::size_t index = first; index < last; ++index) {
    const int top = margin_ + static_cast<int>(index - first) * line_height_;
    const QString line = decoded_line(text_, index);
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(x0, top + ascent, line);
    const auto [from, to] = selected_columns(index, line.size());
    if (from < to) {
      const QRect band(x0 + static_cast<int>(from) * char_width_, top,
                       static_cast<int>(to - from) * char_width_, line_height_);
      painter.fillRect(band, colors.color(QPalette::Highlight));
      painter.setPen(colors.color(QPalette::HighlightedText));
      painter.drawText(band.left(), top + ascent, line.mid(from, to - from));
    }
  }
}

std::pair<qsizetype, qsizetype> LogView::selected_columns(std::size_t line,
                                                          qsizetype length) const {
  const Position start = std::min(anchor_, cursor_);
  const Position end = std::max(anchor_, cursor_);
  if (start == end || line < start.line || line > end.line) return {0, 0};
  const qsizetype from = line == start.line ? std::min(start.column, length) : 0;
  const qsizetype to = line == end.line ? std::min(end.column, length) : length;
  return {from, std::max(from, to)};
}

LogView::Position LogView::position_at(QPoint point) const {
  if (text_.line_count() == 0) return {};
  const int row = std::max(0, point.y() - margin_) / line_height_;
  const std::size_t line = std::min(text_.line_count() - 1,
                                    static_cast<std::size_t>(verticalScrollBar()->value()) +
                                        static_cast<std::size_t>(row));
  const int x = point.x() - margin_ + horizontalScrollBar()->value();
  const qsizetype length = decoded_line(text_, line).size();
  const qsizetype column = std::clamp<qsizetype>((x + char_width_ / 2) / char_width_, 0, length);
  return {line, column};
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = position_at(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  // Dragging past an edge scrolls that way.
  if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (point.y() > viewport()->height()) {
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
  cursor_ = position_at(point);
  viewport()->update();
}

QString LogView::selected_text() const {
  const Position start = std::min(anchor_, cursor_);
  const Position end = std::max(anchor_, cursor_);
  QString out;
  for (std::size_t index = start.line; index <= end.line && index < text_.line_count(); ++index) {
    const QString line = decoded_line(text_, index);
    const auto [from, to] = selected_columns(index, line.size());
    if (index != start.line) out += QLatin1Char('\n');
    out += line.mid(from, to - from);
  }
  return start == end ? QString() : out;
}

void LogView::select_all() {
  anchor_ = Position{};
  cursor_ = Position{text_.line_count() - 1, decoded_line(text_, text_.line_count() - 1).size()};
  viewport()->update();
}

void LogView::copy() const {
  const QString selection = selected_text();
  if (!selection.isEmpty()) QApplication::clipboard()->setText(selection);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::SelectAll)) return select_all();
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  switch (event->key()) {
    case Qt::Key_Up: return vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Down: return vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_PageUp: return vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
    case Qt::Key_PageDown: return vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    case Qt::Key_Left: return horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
    case Qt::Key_Right: return horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    case Qt::Key_Home: return vertical->setValue(vertical->minimum());
    case Qt::Key_End: return vertical->setValue(vertical->maximum());
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy_action = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copy_action->setShortcut(QKeySequence::Copy);
  copy_action->setEnabled(anchor_ != cursor_);
  menu.addAction(tr("Select &All"), this, &LogView::select_all)->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

}  // namespace vyn::app
