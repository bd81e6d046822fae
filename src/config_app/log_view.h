#pragma once

#include <QAbstractScrollArea>

#include <compare>
#include <cstddef>
#include <memory>

#include "logs/char_decoder.h"
#include "logs/line_geometry.h"
#include "logs/log_search.h"
#include "logs/log_text.h"

namespace vyn::app {

// A read-only view of a log that decodes and draws only what is in sight (the lines on screen,
// and of each only the stretch across the view), so that a log of hundreds of megabytes opens
// at once and a line of many megabytes scrolls as smoothly as a short one. Lines never wrap.
// A caret moves with the keys, Shift extends the selection, and the selection can be copied.
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // A place in the text: a line and a byte offset within it (always a character's start).
  struct Position {
    std::size_t line = 0;
    std::size_t offset = 0;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  explicit LogView(QWidget* parent = nullptr);

  // Shows a new text with its end in sight.
  void set_text(logs::LogText text);
  // Shows the text read again: the view stays where it was, or follows the new end when it
  // was at the end; the caret and the selection stay where they still exist.
  void reload_text(logs::LogText text);
  const logs::LogText& text() const { return *text_; }
  std::shared_ptr<const logs::LogText> shared_text() const { return text_; }
  const logs::LineGeometry& geometry() const { return *geometry_; }

  // Brings the last lines into sight, from their first column.
  void scroll_to_end();
  bool is_at_end() const;
  // The first line in sight.
  std::size_t first_visible_line() const;
  // Selects [from, to) and brings it into sight (from first, when it does not fit).
  void select(Position from, Position to);
  Position selection_start() const { return std::min(anchor_, cursor_); }
  Position selection_end() const { return std::max(anchor_, cursor_); }
  Position caret() const { return cursor_; }
  // The selected text with each line break as the platform writes it.
  QString selected_text() const;
  void select_all();
  void copy() const;
  // Every match of `needle` in sight is marked (an empty needle marks nothing).
  void set_highlight(logs::Needle needle);
  // The absolute byte offset of a position.
  std::uint64_t offset_of(Position position) const;
  Position position_of(std::uint64_t offset) const;

  static constexpr int margin = 4;

 signals:
  void reload_requested();
  void find_requested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void install(logs::LogText text);
  void update_scroll_ranges();
  int visible_lines() const;
  Position position_at(QPoint point) const;
  void move_caret(Position to, bool extend);
  void ensure_visible(Position position);
  Position clamped(Position position) const;
  std::size_t next_offset(std::size_t line, std::size_t offset) const;
  std::size_t previous_offset(std::size_t line, std::size_t offset) const;
  void paint_line(QPainter& painter, std::size_t line, int top);

  std::shared_ptr<const logs::LogText> text_;
  logs::CharDecoder decoder_;
  std::unique_ptr<logs::Advances> advances_;
  std::unique_ptr<logs::LineGeometry> geometry_;
  double widest_ = 0;
  Position anchor_;
  Position cursor_;
  double caret_x_ = 0;  // where Up and Down aim
  bool following_end_ = false;
  logs::Needle highlight_;
  int line_height_ = 1;
  int ascent_ = 0;
};

// The line break of the platform's text (CR LF on Windows, LF elsewhere).
QString platform_line_break();

}  // namespace vyn::app
