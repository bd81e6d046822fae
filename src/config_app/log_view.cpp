#include "config_app/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text_codec.h"

namespace vyn::app {
namespace {

// Drawn beyond each side of the view, so that a glyph cut by the edge still shows its part.
constexpr double overdraw = 64;
// A copy this large shows the busy cursor while it is made.
constexpr std::uint64_t slow_copy = std::uint64_t{4} << 20;

QColor match_colour() { return QColor(255, 220, 90); }

}  // namespace

QString platform_line_break() {
  return QSysInfo::kernelType() == QLatin1String("winnt") ? QStringLiteral("\r\n")
                                                          : QStringLiteral("\n");
}

LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent), text_(std::make_shared<const logs::LogText>()) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Without kerning a run of text is exactly as wide as its characters' advances added up, so
  // positions can be worked out without laying out whole lines.
  font.setKerning(false);
  setFont(font);
  const QFontMetricsF metrics(font);
  line_height_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  advances_ = std::make_unique<logs::Advances>([metrics](char32_t code) {
    return metrics.horizontalAdvance(QString::fromUcs4(&code, 1));
  });
  geometry_ = std::make_unique<logs::LineGeometry>(*text_, *advances_, decoder_);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

void LogView::install(logs::LogText text) {
  // The old geometry refers to the old text: it goes first.
  geometry_.reset();
  text_ = std::make_shared<const logs::LogText>(std::move(text));
  geometry_ = std::make_unique<logs::LineGeometry>(*text_, *advances_, decoder_);
  widest_ = geometry_->widest();
  update_scroll_ranges();
  viewport()->update();
}

void LogView::set_text(logs::LogText text) {
  install(std::move(text));
  scroll_to_end();
}

void LogView::reload_text(logs::LogText text) {
  const bool at_end = is_at_end();
  const int top = verticalScrollBar()->value();
  const int left = horizontalScrollBar()->value();
  install(std::move(text));
  anchor_ = clamped(anchor_);
  cursor_ = clamped(cursor_);
  if (at_end) {
    scroll_to_end();
    horizontalScrollBar()->setValue(left);
  } else {
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
  }
}

LogView::Position LogView::clamped(Position position) const {
  const std::size_t last = text_->line_count() - 1;
  if (position.line > last) return {last, text_->line_bytes(last).size()};
  const std::string_view bytes = text_->line_bytes(position.line);
  const std::size_t offset = std::min(position.offset, bytes.size());
  return {position.line, decoder_.char_start(bytes, offset)};
}

int LogView::visible_lines() const {
  return std::max(1, (viewport()->height() - 2 * margin) / line_height_);
}

std::size_t LogView::first_visible_line() const {
  return static_cast<std::size_t>(verticalScrollBar()->value());
}

bool LogView::is_at_end() const {
  return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void LogView::update_scroll_ranges() {
  const int lines = static_cast<int>(std::min<std::size_t>(text_->line_count(), INT32_MAX));
  verticalScrollBar()->setRange(0, std::max(0, lines - visible_lines()));
  verticalScrollBar()->setPageStep(visible_lines());
  verticalScrollBar()->setSingleStep(1);
  const double spare = std::ceil(widest_) + 2 * margin - viewport()->width();
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp<double>(spare, 0, INT32_MAX)));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(static_cast<int>(std::ceil(4 * advances_->of(U'0'))));
}

void LogView::scroll_to_end() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  horizontalScrollBar()->setValue(0);
  cursor_ = anchor_ = Position{text_->line_count() - 1, 0};
  caret_x_ = 0;
  // Until the window is laid out the view's size is not final: it stays at the end meanwhile.
  following_end_ = true;
}

void LogView::resizeEvent(QResizeEvent* event) {
  const bool at_end = following_end_ || is_at_end();
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_ranges();
  if (at_end) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  following_end_ = false;
  QPainter painter(viewport());
  painter.setFont(font());
  const std::size_t first = first_visible_line();
  const std::size_t last = std::min(text_->line_count(), first + visible_lines() + 1);
  for (std::size_t line = first; line < last; ++line) {
    paint_line(painter, line, margin + static_cast<int>(line - first) * line_height_);
  }
}

void LogView::paint_line(QPainter& painter, std::size_t line, int top) {
  const std::string_view bytes = text_->line_bytes(line);
  const double scroll = horizontalScrollBar()->value();
  const double origin = margin - scroll;  // where x = 0 of the line is drawn
  const double left = scroll - margin - overdraw;
  const double right = scroll + viewport()->width() + overdraw;
  const std::size_t begin = geometry_->offset_at(line, left, false);

  // The stretch in sight, as runs of text between tabs.
  struct Run {
    QString text;
    double x;
  };
  std::vector<Run> runs;
  double x = geometry_->x_of(line, begin);
  std::size_t end = begin;
  Run run{QString(), x};
  while (end < bytes.size() && x < right) {
    const logs::Char c = decoder_.next(bytes, end);
    const double next = advances_->after(c.code, x);
    if (c.code == U'\t') {
      if (!run.text.isEmpty()) runs.push_back(std::move(run));
      run = Run{QString(), next};
    } else if (c.code < 0x10000) {
      run.text.append(QChar(static_cast<char16_t>(c.code)));
    } else {
      run.text.append(QChar::highSurrogate(c.code));
      run.text.append(QChar::lowSurrogate(c.code));
    }
    x = next;
    end += c.length;
  }
  if (!run.text.isEmpty()) runs.push_back(std::move(run));

  const auto band = [&](std::size_t from, std::size_t to, double extra) {
    const double x1 = geometry_->x_of(line, from);
    const double x2 = geometry_->x_of(line, to) + extra;
    return QRectF(origin + x1, top, x2 - x1, line_height_);
  };
  if (!highlight_.bytes.empty()) {
    const std::uint64_t start = text_->line_start(line);
    const std::size_t m = highlight_.bytes.size();
    std::uint64_t from = start + (begin >= m ? begin - m + 1 : 0);
    const std::uint64_t to = start + end;
    while (const auto at = logs::find_first(text_->bytes(), highlight_, from, to)) {
      if (*at + m > start + bytes.size()) break;
      const std::size_t offset = *at - start;
      painter.fillRect(band(offset, offset + m, 0), match_colour());
      from = *at + 1;
    }
  }
  const Position sel_start = selection_start();
  const Position sel_end = selection_end();
  QRectF selected;
  if (sel_start != sel_end && line >= sel_start.line && line <= sel_end.line) {
    const std::size_t from = line == sel_start.line ? sel_start.offset : 0;
    const std::size_t to = line == sel_end.line ? sel_end.offset : bytes.size();
    // A selected line break shows as a little band after the line.
    const double extra = line < sel_end.line ? advances_->of(U' ') / 2 : 0;
    selected = band(std::max(from, begin), std::min(to, end), extra);
    if (from < begin || to > end) {
      // Past the stretch drawn: the band runs to its end (the rest is out of sight).
      if (from < begin) selected.setLeft(origin + geometry_->x_of(line, begin));
      if (to > end) selected.setRight(origin + x);
    }
    if (selected.width() > 0) painter.fillRect(selected, palette().color(QPalette::Highlight));
  }

  const int baseline = top + ascent_;
  painter.setPen(palette().color(QPalette::Text));
  for (const Run& r : runs) painter.drawText(QPointF(origin + r.x, baseline), r.text);
  if (selected.width() > 0) {
    painter.save();
    painter.setClipRect(selected);
    painter.setPen(palette().color(QPalette::HighlightedText));
    for (const Run& r : runs) painter.drawText(QPointF(origin + r.x, baseline), r.text);
    painter.restore();
  }
  if (hasFocus() && line == cursor_.line) {
    const double caret = std::round(origin + geometry_->x_of(line, cursor_.offset));
    painter.fillRect(QRectF(caret, top, 1, line_height_), palette().color(QPalette::Text));
  }
}

LogView::Position LogView::position_at(QPoint point) const {
  const int row = std::max(0, point.y() - margin) / line_height_;
  const std::size_t line =
      std::min(text_->line_count() - 1, first_visible_line() + static_cast<std::size_t>(row));
  const double x = point.x() - margin + horizontalScrollBar()->value();
  return {line, geometry_->offset_at(line, x, true)};
}

std::uint64_t LogView::offset_of(Position position) const {
  return text_->line_start(position.line) + position.offset;
}

LogView::Position LogView::position_of(std::uint64_t offset) const {
  const std::size_t line = text_->line_at(offset);
  return clamped({line, static_cast<std::size_t>(offset - text_->line_start(line))});
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  following_end_ = false;
  cursor_ = position_at(event->position().toPoint());
  caret_x_ = geometry_->x_of(cursor_.line, cursor_.offset);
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
  caret_x_ = geometry_->x_of(cursor_.line, cursor_.offset);
  viewport()->update();
}

void LogView::select(Position from, Position to) {
  following_end_ = false;
  anchor_ = clamped(from);
  cursor_ = clamped(to);
  caret_x_ = geometry_->x_of(cursor_.line, cursor_.offset);
  ensure_visible(cursor_);
  ensure_visible(anchor_);
  viewport()->update();
}

void LogView::ensure_visible(Position position) {
  QScrollBar* vertical = verticalScrollBar();
  const int line = static_cast<int>(std::min<std::size_t>(position.line, INT32_MAX));
  if (line < vertical->value()) vertical->setValue(line);
  if (line >= vertical->value() + visible_lines()) vertical->setValue(line - visible_lines() + 1);
  QScrollBar* horizontal = horizontalScrollBar();
  const double x = geometry_->x_of(position.line, position.offset);
  const double room = viewport()->width() - 2 * margin;
  const double lead = std::min(room / 4, 8 * advances_->of(U'0'));  // context kept beside it
  if (x < horizontal->value()) {
    horizontal->setValue(static_cast<int>(std::max(0.0, x - lead)));
  } else if (x > horizontal->value() + room - 1) {
    horizontal->setValue(static_cast<int>(std::ceil(x - room + lead)));
  }
}

std::size_t LogView::next_offset(std::size_t line, std::size_t offset) const {
  const std::string_view bytes = text_->line_bytes(line);
  return offset < bytes.size() ? offset + decoder_.next(bytes, offset).length : offset;
}

std::size_t LogView::previous_offset(std::size_t line, std::size_t offset) const {
  if (offset == 0) return 0;
  return decoder_.char_start(text_->line_bytes(line), offset - 1);
}

void LogView::move_caret(Position to, bool extend) {
  following_end_ = false;
  cursor_ = clamped(to);
  if (!extend) anchor_ = cursor_;
  ensure_visible(cursor_);
  viewport()->update();
}

QString LogView::selected_text() const {
  const Position start = selection_start();
  const Position end = selection_end();
  if (start == end) return {};
  const bool slow = offset_of(end) - offset_of(start) >= slow_copy;
  if (slow) QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string line_break = platform_line_break().toStdString();
  std::string bytes;
  bytes.reserve(offset_of(end) - offset_of(start) + (end.line - start.line) * 2);
  for (std::size_t line = start.line; line <= end.line; ++line) {
    std::string_view part = text_->line_bytes(line);
    if (line == end.line) part = part.substr(0, end.offset);
    if (line == start.line) part = part.substr(std::min(start.offset, part.size()));
    if (line != start.line) bytes += line_break;
    bytes += part;
  }
  QString text = QString::fromStdString(platform::decode_system_text_lossy(bytes));
  if (slow) QApplication::restoreOverrideCursor();
  return text;
}

void LogView::select_all() {
  anchor_ = Position{};
  const std::size_t last = text_->line_count() - 1;
  cursor_ = Position{last, text_->line_bytes(last).size()};
  viewport()->update();
}

void LogView::copy() const {
  const QString selection = selected_text();
  if (!selection.isEmpty()) QApplication::clipboard()->setText(selection);
}

void LogView::set_highlight(logs::Needle needle) {
  highlight_ = std::move(needle);
  viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::SelectAll)) return select_all();
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  const std::size_t last = text_->line_count() - 1;
  Position to = cursor_;
  const auto vertical_to = [&](std::size_t line) {
    to = {line, geometry_->offset_at(line, caret_x_, true)};
  };
  const auto page = static_cast<std::size_t>(std::max(1, visible_lines() - 1));
  switch (event->key()) {
    case Qt::Key_Up:
      if (to.line > 0) vertical_to(to.line - 1);
      break;
    case Qt::Key_Down:
      if (to.line < last) vertical_to(to.line + 1);
      break;
    case Qt::Key_PageUp: {
      vertical_to(to.line > page ? to.line - page : 0);
      QScrollBar* bar = verticalScrollBar();
      bar->setValue(bar->value() - static_cast<int>(page));
      break;
    }
    case Qt::Key_PageDown: {
      vertical_to(std::min(last, to.line + page));
      QScrollBar* bar = verticalScrollBar();
      bar->setValue(bar->value() + static_cast<int>(page));
      break;
    }
    case Qt::Key_Left:
      if (to.offset > 0) {
        to.offset = previous_offset(to.line, to.offset);
      } else if (to.line > 0) {
        to = {to.line - 1, text_->line_bytes(to.line - 1).size()};
      }
      caret_x_ = geometry_->x_of(to.line, to.offset);
      break;
    case Qt::Key_Right:
      if (to.offset < text_->line_bytes(to.line).size()) {
        to.offset = next_offset(to.line, to.offset);
      } else if (to.line < last) {
        to = {to.line + 1, 0};
      }
      caret_x_ = geometry_->x_of(to.line, to.offset);
      break;
    case Qt::Key_Home:
      to = control ? Position{} : Position{to.line, 0};
      caret_x_ = 0;
      break;
    case Qt::Key_End:
      if (control) to.line = last;
      to.offset = text_->line_bytes(to.line).size();
      caret_x_ = geometry_->x_of(to.line, to.offset);
      break;
    case Qt::Key_F5: return emit reload_requested();
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  move_caret(to, extend);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy_action = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copy_action->setShortcut(QKeySequence::Copy);
  copy_action->setEnabled(anchor_ != cursor_);
  menu.addAction(tr("Select &All"), this, &LogView::select_all)->setShortcut(QKeySequence::SelectAll);
  menu.addSeparator();
  menu.addAction(tr("&Find..."), this, &LogView::find_requested)->setShortcut(QKeySequence::Find);
  menu.addAction(tr("&Reload"), this, &LogView::reload_requested)->setShortcut(Qt::Key_F5);
  menu.exec(event->globalPos());
}

}  // namespace vyn::app
