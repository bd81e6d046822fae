#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "config_app/view_worker.h"
#include "logs/caret_motion.h"
#include "logs/line_filter.h"
#include "logs/line_geometry.h"
#include "logs/line_matcher.h"
#include "logs/log_file.h"
#include "logs/log_level.h"
#include "logs/pattern.h"

namespace vyn::app {

class LevelScrollBar;

// A read-only view of a log that reads, decodes and draws only what is in sight (the lines on
// screen, and of each only the stretch across the view), so that a log of any size shows at
// once and a line of many megabytes scrolls as smoothly as a short one. Lines never wrap.
//
// The place in sight is the start of its top line, a byte offset: it needs no line numbers, so
// the view can go anywhere in a log whose lines are still being counted. The scroll bar shows
// the line numbers as far as they are known (estimated where they are not yet).
// A caret moves with the keys, Shift extends the selection, and the selection can be copied.
// Each line is drawn in its level's colour with the level's mark in a margin of its own, and
// the scroll bar marks the errors of the part counted so far.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using Position = logs::TextPosition;

  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;

  // What the view's font measures, for a log opened for it (the worker measures lines too).
  logs::MeasureFactory measure_factory() const;
  // Shows a log (or none) with its end in sight.
  void set_log(std::unique_ptr<logs::LogFile> log);
  logs::LogFile* log() const { return log_.get(); }
  // The log has grown: the view follows the new end when it was at the end before (is_at_end()
  // asked before the log looked at its file), else it stays.
  void log_grew(bool was_at_end);
  // Shows only the lines a filter keeps (as it finds them), from the kept line nearest to the
  // place in sight; clear_filter() shows all lines again from the same place.
  void set_filter(std::unique_ptr<logs::LineFilter> filter);
  void clear_filter();
  logs::LineFilter* filter() const { return filter_.get(); }
  // Takes in what the workers found meanwhile (lines counted, the widest line, filtered lines).
  void refresh_bars();

  // Brings the last lines into sight, from their first column.
  void scroll_to_end();
  bool is_at_end() const;
  // The start of the first line in sight.
  std::uint64_t first_visible_line() const { return top_; }
  // A line's number from 0 (estimated where the lines are not counted yet), in the lines shown.
  double line_number(std::uint64_t start) const;
  // The horizontal scroll, in pixels from the lines' start.
  double scroll_x() const { return x_; }
  // Selects [from, to) and brings it into sight (from first, when it does not fit).
  void select(Position from, Position to);
  Position selection_start() const { return selection_.start(); }
  Position selection_end() const { return selection_.end(); }
  Position caret() const { return selection_.caret; }
  const logs::Selection& selection() const { return selection_; }
  bool has_selection() const { return !selection_.empty(); }
  // The text of the caret's line as shown (empty without a log).
  QString caret_line_text() const;
  // The selected text with each line break as the platform writes it; empty when it is larger
  // than a copy takes (copy_limit).
  QString selected_text() const;
  void select_all();
  // Puts the selection on the clipboard: at once when it is small, from a worker when it is
  // large (busy meanwhile), refused with a note above copy_limit.
  void copy();
  bool is_copying() const { return copying_ && worker_->busy(); }
  void cancel_copy();
  // Every match of `pattern` in sight is marked (an empty pattern marks nothing).
  void set_highlight(logs::Pattern pattern);
  // Every match of a regular expression in the lines in sight is marked.
  void set_highlight(const std::shared_ptr<const logs::LineMatcher>& matcher);
  // The absolute byte offset of a position, and the position of an offset.
  std::uint64_t offset_of(Position position) const { return position.line + position.offset; }
  Position position_of(std::uint64_t offset);
  // The line at `start`, read through the log's cache.
  std::shared_ptr<const logs::Line> line(std::uint64_t start) const;
  const logs::LineGeometry& geometry() const { return *geometry_; }
  // Puts the caret at the start of the line at `start` with the line in sight, a third down the
  // view; a filter that hides the line goes.
  void show_line(std::uint64_t start);
  // Moves the caret to the next (or previous) line of WARNING or worse, found by a worker;
  // a note says when there is none.
  void go_to_graver(bool backward);
  bool is_seeking() const { return !copying_ && worker_->busy(); }
  LevelScrollBar* level_bar() const { return level_bar_; }
  // Where x = 0 of the lines is drawn when not scrolled: after the margin and the level marks.
  int text_left() const { return margin + gutter_; }
  // The widest line known, and the horizontal scroll at its end.
  double widest() const;
  double max_scroll_x() const;

  static constexpr int margin = 4;
  // A copy of more bytes than this is refused (its text would take twice as much memory).
  static constexpr std::uint64_t copy_limit = std::uint64_t{64} << 20;

 signals:
  void reload_requested();
  void find_requested();
  void filter_requested();
  // A short note for the window's status line ("Copied 12 MB", "The selection is too large").
  void note(const QString& text);
  void copy_finished();
  // The caret or the selection has moved.
  void caret_moved();
  // go_to_graver() has moved the caret or said there is no such line.
  void graver_found();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  logs::LineSequence& lines() const;
  logs::CaretMotion motion() const;
  void measure_font();
  void update_bars();
  int visible_lines() const;
  // Walks `count` lines from `start` (back when negative); stops at the first or the last.
  std::uint64_t walk(std::uint64_t start, long long count) const;
  void set_top(std::uint64_t top);
  void set_x(double x);
  Position position_at(QPoint point) const;
  void move_caret(Position to, bool extend);
  void ensure_visible(Position position);
  Position clamped(Position position) const;
  // Sets the selection, and tells when it moved.
  void set_selection(logs::Selection selection);
  void paint_line(QPainter& painter, const logs::Line& line, int top, logs::Level level);
  // The level marks of the rows drawn, over the margin.
  struct Row {
    int top;
    logs::Level level;
    bool first;      // the record's first line
    bool continued;  // a piece of a long line after its first
  };
  void paint_marks(QPainter& painter, const std::vector<Row>& rows);
  void found_graver(std::optional<std::uint64_t> start, bool backward);
  // The selection's text from the file: lines joined with the platform's break.
  std::string selection_bytes(std::uint64_t limit, bool& too_large) const;
  void finish_copy(const QString& text);

  std::unique_ptr<logs::LogFile> log_;
  std::unique_ptr<logs::LineFilter> filter_;
  logs::CharDecoder decoder_;
  std::unique_ptr<logs::Advances> advances_;
  std::unique_ptr<logs::LineGeometry> geometry_;
  std::uint64_t top_ = 0;
  std::uint64_t filter_place_ = 0;  // the place in sight when the filter was set
  double x_ = 0;
  // Horizontal pixels a step of the bar stands for (a line may be wider than the bar's range).
  double x_scale_ = 1;
  double y_scale_ = 1;
  double widest_seen_ = 0;
  bool syncing_ = false;  // the view sets its bars; their moves are not the user's
  logs::Selection selection_;
  double caret_x_ = 0;  // where Up and Down aim
  bool following_end_ = false;
  logs::Pattern highlight_;
  std::unique_ptr<logs::LineMatcher> highlight_regex_;
  int line_height_ = 1;
  int gutter_ = 0;
  LevelScrollBar* level_bar_;
  int ascent_ = 0;
  ViewWorker* worker_;
  bool copying_ = false;  // the worker's job is a copy
};

}  // namespace vyn::app
