/*
 * Paints a log's lines in a fixed-width font without kerning, or only a filter's lines when one is
 * set, with caret, selection, match highlights, level colours and margin marks. `lines()` picks
 * the sequence that scrolling, caret motion and painting walk: the `LineFilter` if set, else the
 * log. Position is kept as `top_` (the start of the top line) and `x_` in pixels. `update_bars`
 * maps both onto int scroll bars through `y_scale_` and `x_scale_`, with `syncing_` keeping
 * `scrollContentsBy` from reacting to those updates. `following_end_` holds the view at the end
 * until the first paint. A copy of up to 1 MiB goes straight to the clipboard; a larger one runs
 * on `worker_` and ends in `finish_copy`.
 */
#include "config_app/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "config_app/accessibility.h"
#include "config_app/level_scroll_bar.h"
#include "config_app/level_style.h"
#include "config_app/log_view_accessible.h"
#include "logs/text_range.h"

namespace vyn::app {
namespace {

// Drawn beyond each side of the view, so that a glyph cut by the edge still shows its part.
constexpr double overdraw = 64;
// A copy this small is made at once; a larger one on a worker.
constexpr std::uint64_t quick_copy = std::uint64_t{1} << 20;
// The widest margin the level marks take, in pixels.
constexpr int max_gutter = 48;
// The scroll bars count in ints: beyond this many pixels or lines a step stands for more.
constexpr double bar_reach = 1e9;

QColor match_colour() { return QColor(255, 220, 90); }

// Letters, digits and the underscore make words (for double-click and Ctrl+arrows).
bool is_word(char32_t code) {
  if (code == U'_') return true;
  // Code points above the 16-bit range need the `char32_t` overload.
  return code < 0x10000 ? QChar(static_cast<char16_t>(code)).isLetterOrNumber()
                        : QChar::isLetterOrNumber(code);
}

// One decimal, in 1024-based units.
QString size_text(std::uint64_t bytes) {
  return QLocale::system().formattedDataSize(static_cast<qint64>(bytes), 1,
                                             QLocale::DataSizeTraditionalFormat);
}

}  // namespace

LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent), level_bar_(new LevelScrollBar), worker_(new ViewWorker(this)) {
  // The area takes the level bar as its vertical scroll bar.
  setVerticalScrollBar(level_bar_);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Without kerning a run of text is exactly as wide as its characters' advances added up, so
  // positions can be worked out without laying out whole lines.
  font.setKerning(false);
  setFont(font);
  // This creates `advances_`; until then `changeEvent` ignores font changes, including the one
  // from `setFont` above.
  measure_font();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  install_accessibility();
}

// A running copy is cancelled, which restores its busy cursor.
LogView::~LogView() { cancel_copy(); }

void LogView::measure_font() {
  const QFontMetricsF metrics(font());
  // At least 1, since `visible_lines` divides by it.
  line_height_ = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
  ascent_ = static_cast<int>(std::ceil(metrics.ascent()));
  // Room for a mark; a huge font's mark is cut rather than take the view's width.
  gutter_ = std::min(max_gutter,
                     static_cast<int>(std::ceil(metrics.horizontalAdvance(QLatin1Char('W')))) + 6);
  // `geometry_` is built from `*advances_` and `decoder_`, so it is dropped before `advances_` is
  // replaced and rebuilt after. Widths measured in the old font no longer count toward
  // `widest_seen_`.
  geometry_.reset();
  advances_ = std::make_unique<logs::Advances>(measure_factory()());
  geometry_ = std::make_unique<logs::LineGeometry>(*advances_, decoder_);
  widest_seen_ = 0;
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange && advances_) {
    measure_font();
    update_bars();
  }
}

// The factory captures a copy of the font and makes its metrics only when called, so each
// measuring thread gets its own metrics.
logs::MeasureFactory LogView::measure_factory() const {
  QFont measured = font();
  measured.setKerning(false);
  // Called on the thread that measures: a font's metrics belong to one thread.
  return [measured] {
    return logs::Advances::Measure([metrics = QFontMetricsF(measured)](char32_t code) {
      return metrics.horizontalAdvance(QString::fromUcs4(&code, 1));
    });
  };
}

logs::LineSequence& LogView::lines() const {
  // A set filter always takes precedence over the whole log.
  if (filter_) return *filter_;
  return *log_;
}

// The motion gets both the whole log and the lines in view, plus `is_word` for word steps.
logs::CaretMotion LogView::motion() const { return logs::CaretMotion(*log_, lines(), is_word); }

void LogView::set_selection(logs::Selection selection) {
  // `caret_moved` is emitted only when the anchor or the caret changes.
  const bool moved = selection.anchor != selection_.anchor || selection.caret != selection_.caret;
  selection_ = selection;
  if (moved) emit caret_moved();
}

QString LogView::caret_line_text() const {
  if (!log_) return {};
  return QString::fromStdString(decoder_.to_utf8(line(selection_.caret.line)->view()));
}

std::shared_ptr<const logs::Line> LogView::line(std::uint64_t start) const {
  return log_->line(start);
}

void LogView::set_log(std::unique_ptr<logs::LogFile> log) {
  // A running copy and the old filter belong to the previous log, so they go before the new log is
  // taken.
  cancel_copy();
  filter_.reset();
  geometry_.reset();
  log_ = std::move(log);
  // With no log, the decoder falls back to the code page encoding.
  decoder_ = logs::CharDecoder(log_ ? log_->encoding().encoding : logs::Encoding::code_page);
  geometry_ = std::make_unique<logs::LineGeometry>(*advances_, decoder_);
  widest_seen_ = 0;
  x_ = 0;
  if (!log_) {
    set_selection({});
    update_bars();
    viewport()->update();
    return;
  }
  scroll_to_end();
}

void LogView::log_grew(bool was_at_end) {
  if (!log_) return;
  // The view follows the end if it was still following it or the caller says it was at the end.
  const bool at_end = following_end_ || was_at_end;
  geometry_->clear();
  // The kept selection is clamped to the log as it now stands.
  const logs::Selection kept{clamped(selection_.anchor), clamped(selection_.caret)};
  set_selection(kept);
  // Only an unfiltered view jumps to the new end. `scroll_to_end` resets the horizontal place and
  // the selection, so both are put back after it.
  if (at_end && !filter_) {
    const double left = x_;
    scroll_to_end();
    set_x(left);
    set_selection(kept);
  } else {
    update_bars();
  }
  viewport()->update();
}

void LogView::set_filter(std::unique_ptr<logs::LineFilter> filter) {
  if (!log_) return;
  // `filter_place_` remembers where the view was, so later polls can settle on the line nearest to
  // it as the pass finds more lines.
  filter_place_ = top_;
  filter_ = std::move(filter);
  if (!filter_->empty()) top_ = filter_->line_near(filter_place_);
  set_selection({{top_, 0}, {top_, 0}});
  refresh_bars();
}

void LogView::clear_filter() {
  if (!filter_ || !log_) return;
  // The same place in all lines: the filtered lines are lines of the log.
  const bool empty = filter_->empty();
  filter_.reset();
  if (empty) {
    scroll_to_end();
  } else {
    top_ = log_->line_start_at(top_);
    set_top(top_);
  }
  viewport()->update();
}

void LogView::refresh_bars() {
  // A filter still looking may have found lines before the one in sight, or the first ones.
  if (filter_ && !filter_->empty() && filter_->line_near(top_) != top_) {
    top_ = filter_->line_near(filter_place_);
    if (filter_->line_near(selection_.caret.line) != selection_.caret.line) {
      set_selection({{top_, 0}, {top_, 0}});
    }
  }
  if (log_) set_top(top_);
  update_bars();
  viewport()->update();
}

int LogView::visible_lines() const {
  // For example, a 400-pixel viewport with margins of 4 and 16-pixel lines holds (400 - 8) / 16 =
  // 24 rows. A view shorter than a line still counts 1.
  return std::max(1, (viewport()->height() - 2 * margin) / line_height_);
}

std::uint64_t LogView::walk(std::uint64_t start, long long count) const {
  return motion().walk(start, count);
}

void LogView::set_top(std::uint64_t top) {
  if (!log_ || lines().empty()) return;
  // Never past the place where the last line is the bottom one.
  const std::uint64_t end_top = walk(lines().last_line(), -(visible_lines() - 1));
  top_ = std::min(top, end_top);
  update_bars();
  viewport()->update();
}

void LogView::set_x(double x) {
  x_ = std::clamp(x, 0.0, max_scroll_x());
  update_bars();
  viewport()->update();
}

double LogView::widest() const { return std::max(widest_seen_, log_ ? log_->widest() : 0.0); }

double LogView::max_scroll_x() const {
  // For example, the widest line is 1000.4 pixels: 1001 plus the text's left edge and the margin,
  // less the viewport width, never below 0.
  return std::max(0.0, std::ceil(widest()) + text_left() + margin - viewport()->width());
}

double LogView::line_number(std::uint64_t start) const {
  if (!log_) return 0;
  return lines().line_number(start);
}

void LogView::update_bars() {
  syncing_ = true;
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  if (!log_ || lines().empty()) {
    vertical->setRange(0, 0);
    horizontal->setRange(0, 0);
    level_bar_->set_marks({});
    syncing_ = false;
    return;
  }
  const int rows = visible_lines();
  // `line_count` is a double and is rounded here. For example, 3e9 lines with 30 rows give
  // 2,999,999,970 spare lines and a scale of about 3.
  const double spare_lines = std::max(0.0, std::round(lines().line_count()) - rows);
  y_scale_ = std::max(1.0, spare_lines / bar_reach);
  vertical->setRange(0, static_cast<int>(std::round(spare_lines / y_scale_)));
  vertical->setPageStep(rows);
  vertical->setSingleStep(1);
  // While the user drags a slider its value is left alone, so the drag is not fought.
  if (!vertical->isSliderDown()) {
    vertical->setValue(static_cast<int>(std::round(line_number(top_) / y_scale_)));
  }
  // With a filter the marks are dropped, since they are shares of all the log's lines.
  level_bar_->set_marks(filter_ ? std::vector<double>{} : log_->error_marks());
  const double spare_x = max_scroll_x();
  x_ = std::min(x_, spare_x);
  x_scale_ = std::max(1.0, spare_x / bar_reach);
  // Rounded up so the bar's last step reaches `spare_x`.
  horizontal->setRange(0, static_cast<int>(std::ceil(spare_x / x_scale_)));
  horizontal->setPageStep(std::max(1, static_cast<int>(viewport()->width() / x_scale_)));
  // One step is four widths of '0', at least one unit of the bar.
  horizontal->setSingleStep(
      std::max(1, static_cast<int>(std::ceil(4 * advances_->of(U'0') / x_scale_))));
  if (!horizontal->isSliderDown())
    horizontal->setValue(static_cast<int>(std::round(x_ / x_scale_)));
  syncing_ = false;
}

void LogView::scrollContentsBy(int dx, int dy) {
  // `syncing_` is set while `update_bars` moves the bars itself. Those moves must not scroll the
  // view again.
  if (syncing_ || !log_) return;
  if (dy != 0) {
    QScrollBar* bar = verticalScrollBar();
    // The bar moving down gives a negative `dy`, so `delta` counts lines down.
    const long long delta = -dy;
    following_end_ = false;
    // The bar's ends map exactly onto the last page and the first line, whatever the scale.
    if (bar->value() == bar->maximum()) {
      top_ = walk(lines().last_line(), -(visible_lines() - 1));
    } else if (bar->value() == 0) {
      top_ = lines().first_line();
    } else if (y_scale_ == 1 && std::llabs(delta) <= 2LL * visible_lines()) {
      // Steps and pages go line by line, exact wherever the lines are not counted yet.
      top_ = walk(top_, delta);
    } else {
      // A jump lands on the line nearest to the place the bar stands for.
      top_ = lines().line_at_number(bar->value() * y_scale_);
    }
    set_top(top_);
  }
  if (dx != 0) {
    QScrollBar* bar = horizontalScrollBar();
    // The bar's last step reaches the end exactly, whatever a step stands for.
    x_ = bar->value() == bar->maximum() ? max_scroll_x() : bar->value() * x_scale_;
  }
  viewport()->update();
}

void LogView::scroll_to_end() {
  if (!log_ || lines().empty()) return;
  const std::uint64_t last = lines().last_line();
  top_ = walk(last, -(visible_lines() - 1));
  x_ = 0;
  set_selection({{last, 0}, {last, 0}});
  caret_x_ = 0;
  // Until the window is laid out the view's size is not final: it stays at the end meanwhile.
  following_end_ = true;
  update_bars();
  viewport()->update();
}

bool LogView::is_at_end() const {
  if (!log_ || lines().empty()) return true;
  return walk(top_, visible_lines() - 1) == lines().last_line();
}

void LogView::resizeEvent(QResizeEvent* event) {
  // Read before the base class takes the new size, since `visible_lines()` changes with it.
  const bool at_end = following_end_ || is_at_end();
  QAbstractScrollArea::resizeEvent(event);
  if (at_end && log_ && !lines().empty()) {
    top_ = walk(lines().last_line(), -(visible_lines() - 1));
  }
  update_bars();
}

LogView::Position LogView::clamped(Position position) const {
  if (!log_) return {};
  return motion().clamped(position);
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  following_end_ = false;
  if (!log_ || lines().empty()) return;
  QPainter painter(viewport());
  painter.setFont(font());
  // One extra row fills a partly shown row at the bottom.
  const int rows = visible_lines() + 1;
  const double widest_before = widest_seen_;
  std::uint64_t start = top_;
  std::vector<Row> drawn;
  logs::Level level = logs::Level::none;
  for (int row = 0; row < rows; ++row) {
    const std::shared_ptr<const logs::Line> shown = line(start);
    widest_seen_ = std::max(widest_seen_, geometry_->width(*shown));
    // A line without a header continues the record above: in all lines that is the row
    // above, except for the top row (and for every row the filter shows).
    const auto own = shown->continued ? std::nullopt
                                      : logs::header_level(
                                            decoder_, shown->view().substr(0, logs::header_bytes));
    if (own) {
      level = *own;
    } else if (row == 0 || filter_) {
      level = logs::line_level(*log_, start);
    }
    const int top = margin + row * line_height_;
    paint_line(painter, *shown, top, level);
    drawn.push_back({top, level, own.has_value(), shown->continued});
    const auto next = lines().next_line(start);
    // The loop stops at the last line.
    if (!next) break;
    start = *next;
  }
  paint_marks(painter, drawn);
  // A line wider than any measured so far widens the horizontal bar.
  if (widest_seen_ > widest_before) {
    // Queued, so the bars change after this paint ends rather than during it.
    QMetaObject::invokeMethod(
        this, [this] { update_bars(); }, Qt::QueuedConnection);
  }
}

void LogView::paint_line(QPainter& painter, const logs::Line& line, int top, logs::Level level) {
  const std::string_view bytes = line.view();
  const double origin = text_left() - x_;  // where x = 0 of the line is drawn
  // `left` and `right` are in the line's own x, widened by `overdraw` on both sides.
  const double left = x_ - text_left() - overdraw;
  const double right = x_ + viewport()->width() + overdraw;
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
  // Decoding stops past `right`, so a very long line costs only the stretch in sight.
  while (end < bytes.size() && x < right) {
    const logs::Char c = decoder_.next(bytes, end);
    const double next = advances_->after(c.code, x);
    // A tab's advance depends on where it starts, so each tab ends a run and the next run starts
    // at the tab stop.
    if (c.code == U'\t') {
      if (!run.text.isEmpty()) runs.push_back(std::move(run));
      run = Run{QString(), next};
    } else if (c.code < 0x10000) {
      run.text.append(QChar(static_cast<char16_t>(c.code)));
    } else {
      // A character above the 16-bit range is stored as a surrogate pair.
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
  if (!highlight_.empty()) {
    const std::size_t m = highlight_.longest();
    // A match that starts up to `m` - 1 bytes before `begin` can still reach into sight. For
    // example, longest 5 and `begin` 100 search from 96.
    const std::size_t from = begin >= m ? begin - m + 1 : 0;
    highlight_.each(bytes, line.start, line.start + from, line.start + end,
                    [&](std::uint64_t at, std::size_t length) {
                      const auto offset = static_cast<std::size_t>(at - line.start);
                      painter.fillRect(band(offset, offset + length, 0), match_colour());
                      return true;
                    });
  }
  if (highlight_regex_) {
    // The regular expression sees only the first `matched_line_bytes` of the line.
    const std::string_view matched = bytes.substr(0, logs::matched_line_bytes);
    for (std::size_t at = 0; at <= matched.size();) {
      const auto m = highlight_regex_->find(matched, at);
      if (!m || m->offset >= end) break;
      if (m->offset + m->length > begin && m->length > 0) {
        painter.fillRect(band(m->offset, m->offset + m->length, 0), match_colour());
      }
      // An empty match moves on one byte, so the search cannot repeat at the same place.
      at = m->offset + std::max<std::size_t>(1, m->length);
    }
  }
  const Position sel_start = selection_start();
  const Position sel_end = selection_end();
  QRectF selected;
  // The line's start lies within the selected lines, so the line is selected in part or in full.
  if (sel_start != sel_end && line.start >= sel_start.line && line.start <= sel_end.line) {
    const std::size_t from = line.start == sel_start.line ? sel_start.offset : 0;
    const std::size_t to = line.start == sel_end.line ? sel_end.offset : bytes.size();
    // A selected line break shows as a little band after the line.
    const double extra = line.start < sel_end.line ? advances_->of(U' ') / 2 : 0;
    selected = band(std::max(from, begin), std::min(to, end), extra);
    if (from < begin || to > end) {
      // Past the stretch drawn: the band runs to its end (the rest is out of sight).
      if (from < begin) selected.setLeft(origin + geometry_->x_of(line, begin));
      if (to > end) selected.setRight(origin + x);
    }
    if (selected.width() > 0) painter.fillRect(selected, palette().color(QPalette::Highlight));
  }

  const int baseline = top + ascent_;
  // The text is drawn twice: first in the level's colour, then clipped to the selection band in
  // the highlighted text colour. A glyph cut by the band's edge shows in both colours.
  painter.setPen(level_colour(level, palette()));
  for (const Run& r : runs) painter.drawText(QPointF(origin + r.x, baseline), r.text);
  if (selected.width() > 0) {
    painter.save();
    painter.setClipRect(selected);
    painter.setPen(palette().color(QPalette::HighlightedText));
    for (const Run& r : runs) painter.drawText(QPointF(origin + r.x, baseline), r.text);
    painter.restore();
  }
  if (hasFocus() && line.start == selection_.caret.line) {
    // Rounded to a whole pixel and one pixel wide, so the caret stays sharp.
    const double caret = std::round(origin + geometry_->x_of(line, selection_.caret.offset));
    painter.fillRect(QRectF(caret, top, 1, line_height_), palette().color(QPalette::Text));
  }
}

LogView::Position LogView::position_at(QPoint point) const {
  // For example, y = 40 with margin 4 and 16-pixel lines is row 2, counted down from `top_`.
  const int row = std::max(0, point.y() - margin) / line_height_;
  const std::uint64_t start = walk(top_, row);
  const double x = point.x() - text_left() + x_;
  return {start, geometry_->offset_at(*line(start), x, true)};
}

LogView::Position LogView::position_of(std::uint64_t offset) {
  // `offset` is an offset in the log. It becomes the start of its line plus the distance from it,
  // clamped.
  const std::uint64_t start = log_->line_start_at(offset);
  return clamped({start, static_cast<std::size_t>(offset - start)});
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !log_ || lines().empty()) return;
  following_end_ = false;
  const Position at = position_at(event->position().toPoint());
  caret_x_ = geometry_->x_of(*line(at.line), at.offset);
  // With Shift the old anchor stays, so the click extends the selection.
  set_selection({event->modifiers() & Qt::ShiftModifier ? selection_.anchor : at, at});
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !log_ || lines().empty()) return;
  const QPoint point = event->position().toPoint();
  // Dragging past an edge scrolls that way.
  if (point.y() < 0) set_top(walk(top_, -1));
  if (point.y() > viewport()->height()) set_top(walk(top_, 1));
  const Position at = position_at(point);
  caret_x_ = geometry_->x_of(*line(at.line), at.offset);
  set_selection({selection_.anchor, at});
  viewport()->update();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !log_ || lines().empty()) return;
  // The word under the pointer: the characters of the same kind around it.
  const logs::Selection word = motion().word_at(position_at(event->position().toPoint()));
  if (!word.empty()) select(word.anchor, word.caret);
}

void LogView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ShiftModifier) {
    // Sideways, as most programs turn Shift with the wheel (some platforms already swapped
    // the axes).
    const QPoint delta = event->angleDelta();
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    // One wheel notch, 120 units, moves three steps of four '0' widths. For example, a '0' of 8
    // pixels gives 96 pixels a notch.
    const double step = 3 * std::max(1.0, std::ceil(4 * advances_->of(U'0')));
    set_x(x_ - steps / 120.0 * step);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void LogView::select(Position from, Position to) {
  following_end_ = false;
  set_selection({clamped(from), clamped(to)});
  caret_x_ = geometry_->x_of(*line(selection_.caret.line), selection_.caret.offset);
  ensure_visible(selection_.caret);
  // The anchor is brought into sight after the caret, so when both cannot show, its line is the
  // one in sight.
  ensure_visible(selection_.anchor);
  viewport()->update();
  announce_caret(this);
}

void LogView::ensure_visible(Position position) {
  if (!log_ || lines().empty()) return;
  const int rows = visible_lines();
  if (position.line < top_) {
    set_top(position.line);
  } else if (position.line > walk(top_, rows - 1)) {
    set_top(walk(position.line, -(rows - 1)));
  }
  const double x = geometry_->x_of(*line(position.line), position.offset);
  // At least 1 pixel, even when the viewport is narrower than the text's left edge.
  const double room = std::max(1, viewport()->width() - text_left() - margin);
  // For example, 800 pixels of room and a '0' of 8 pixels keep min(200, 64) = 64 pixels beside the
  // position.
  const double lead = std::min(room / 4, 8 * advances_->of(U'0'));  // context kept beside it
  // `widest_seen_` grows to the position's x, so `set_x` is allowed to scroll that far.
  widest_seen_ = std::max(widest_seen_, x);
  if (x < x_) {
    set_x(std::max(0.0, x - lead));
  } else if (x > x_ + room - 1) {
    set_x(std::ceil(x - room + lead));
  }
}

void LogView::move_caret(Position to, bool extend) {
  following_end_ = false;
  const Position caret = clamped(to);
  set_selection({extend ? selection_.anchor : caret, caret});
  ensure_visible(caret);
  viewport()->update();
  announce_caret(this);
}

std::string LogView::selection_bytes(std::uint64_t limit, bool& too_large) const {
  const Position start = selection_start();
  const Position end = selection_end();
  // The size is checked before any bytes are read. Over `limit` nothing is read, and the caller is
  // told through `too_large`.
  too_large = offset_of(end) - offset_of(start) > limit;
  if (too_large || start == end) return {};
  const std::string line_break = platform_line_break().toStdString();
  const logs::TextRequest request{log_->file().get(), log_->encoding(), line_break, nullptr};
  if (!filter_) return logs::text_of_range(request, offset_of(start), offset_of(end));
  // With a filter, the starts of the filtered lines from the selection's start line to its end
  // line are gathered, so only those lines are joined.
  std::vector<std::uint64_t> starts{start.line};
  while (starts.back() < end.line) {
    const auto next = filter_->next_line(starts.back());
    if (!next || *next > end.line) break;
    starts.push_back(*next);
  }
  return logs::text_of_lines(request, starts, start.offset, offset_of(end));
}

QString LogView::selected_text() const {
  if (!log_) return {};
  bool too_large = false;
  return QString::fromStdString(selection_bytes(copy_limit, too_large));
}

void LogView::select_all() {
  if (!log_ || lines().empty()) return;
  set_selection(motion().all());
  viewport()->update();
}

void LogView::cancel_copy() {
  if (!copying_) return;
  copying_ = false;
  // The busy cursor is restored only when `worker_->cancel()` returns true.
  if (worker_->cancel()) QApplication::restoreOverrideCursor();
}

void LogView::copy() {
  if (!log_ || !has_selection()) return;
  const std::uint64_t bytes = offset_of(selection_end()) - offset_of(selection_start());
  // Over `copy_limit` only a note is shown and the clipboard keeps what it had.
  if (bytes > copy_limit) {
    emit note(tr("The selection holds %1: a copy takes at most %2. Select less, or open the "
                 "file in an editor.")
                  .arg(size_text(bytes), size_text(copy_limit)));
    return;
  }
  if (bytes <= quick_copy) {
    QApplication::clipboard()->setText(selected_text());
    return;
  }
  // A large copy is read and decoded on a worker; the window stays usable meanwhile.
  cancel_copy();
  worker_->cancel();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  emit note(tr("Copying %1...").arg(size_text(bytes)));
  std::vector<std::uint64_t> starts;
  // With a filter, the starts of its selected lines are gathered here on the view's thread.
  // Without one, `starts` stays empty and the worker reads one plain range.
  if (filter_) {
    for (auto at = std::optional(selection_start().line); at && *at <= selection_end().line;
         at = filter_->next_line(*at)) {
      starts.push_back(*at);
    }
  }
  copying_ = true;
  // The file, encoding, line starts and selection ends are captured as values, so selecting or
  // scrolling while the copy runs does not change what is copied.
  worker_->start([this, file = log_->file(), encoding = log_->encoding(),
                  starts = std::move(starts), from = selection_start(),
                  to = offset_of(selection_end())](const std::atomic<bool>& cancel) {
    const std::string line_break = platform_line_break().toStdString();
    const logs::TextRequest request{file.get(), encoding, line_break, &cancel};
    const std::string text = starts.empty() ? logs::text_of_range(request, offset_of(from), to)
                                            : logs::text_of_lines(request, starts, from.offset, to);
    // The answer carries the decoded text back to `finish_copy`.
    return ViewWorker::Answer(
        [this, decoded = QString::fromStdString(text)] { finish_copy(decoded); });
  });
}

void LogView::finish_copy(const QString& text) {
  copying_ = false;
  QApplication::restoreOverrideCursor();
  QApplication::clipboard()->setText(text);
  emit note(tr("Copied %1 characters.").arg(QLocale::system().toString(text.size())));
  emit copy_finished();
}

void LogView::set_highlight(const std::shared_ptr<const logs::LineMatcher>& matcher) {
  // The two kinds of highlight exclude each other: setting one clears the other.
  highlight_ = {};
  highlight_regex_ = matcher ? matcher->copy() : nullptr;
  viewport()->update();
}

void LogView::set_highlight(logs::Pattern pattern) {
  highlight_regex_.reset();
  highlight_ = std::move(pattern);
  viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return copy();
  if (event->matches(QKeySequence::SelectAll)) return select_all();
  // F5 asks for a reload even when no log is open.
  if (event->key() == Qt::Key_F5) return emit reload_requested();
  // Esc cancels only while a copy runs; otherwise it goes on like any other key.
  if (event->key() == Qt::Key_Escape && is_copying()) {
    cancel_copy();
    return emit note(tr("Copy cancelled."));
  }
  if (!log_ || lines().empty()) return QAbstractScrollArea::keyPressEvent(event);
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  Position to = selection_.caret;
  const logs::CaretMotion motion = this->motion();
  // Moving up or down keeps `caret_x_`, so the caret returns to its column after a short line. For
  // example, at x 120 it crosses a 40-pixel line at that line's end and comes back to 120 on the
  // line below.
  const auto vertical_to = [&](std::uint64_t start) {
    to = {start, geometry_->offset_at(*line(start), caret_x_, true)};
  };
  // A page is one row less than the view, so one line stays in sight across the jump.
  const int page = std::max(1, visible_lines() - 1);
  const auto horizontal_to = [&](Position at) {
    to = at;
    caret_x_ = geometry_->x_of(*line(to.line), to.offset);
  };
  switch (event->key()) {
    case Qt::Key_Up:
      vertical_to(walk(to.line, -1));
      break;
    case Qt::Key_Down:
      vertical_to(walk(to.line, 1));
      break;
    case Qt::Key_PageUp:
      vertical_to(walk(to.line, -page));
      set_top(walk(top_, -page));
      break;
    case Qt::Key_PageDown:
      vertical_to(walk(to.line, page));
      set_top(walk(top_, page));
      break;
    case Qt::Key_Left:
      horizontal_to(control ? motion.word_left(to) : motion.left(to));
      break;
    case Qt::Key_Right:
      horizontal_to(control ? motion.word_right(to) : motion.right(to));
      break;
    case Qt::Key_Home:
      to = control ? Position{lines().first_line(), 0} : Position{to.line, 0};
      // Home sets `caret_x_` to 0, so later vertical moves stay at the line starts.
      caret_x_ = 0;
      break;
    case Qt::Key_End:
      horizontal_to(motion.line_end(control ? lines().last_line() : to.line));
      break;
    default:
      // Keys not handled here go to the scroll area.
      return QAbstractScrollArea::keyPressEvent(event);
  }
  move_caret(to, extend);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy_action = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copy_action->setShortcut(QKeySequence::Copy);
  // Copy is offered only when something is selected.
  copy_action->setEnabled(has_selection());
  menu.addAction(tr("Select &All"), this, &LogView::select_all)
      ->setShortcut(QKeySequence::SelectAll);
  menu.addSeparator();
  menu.addAction(tr("&Find..."), this, &LogView::find_requested)->setShortcut(QKeySequence::Find);
  menu.addAction(tr("F&ilter..."), this, &LogView::filter_requested)
      ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  menu.addAction(tr("&Reload"), this, &LogView::reload_requested)->setShortcut(Qt::Key_F5);
  menu.exec(event->globalPos());
}

}  // namespace vyn::app
