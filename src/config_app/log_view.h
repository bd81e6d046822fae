#pragma once

#include <QAbstractScrollArea>

#include <cstddef>

#include "logs/log_text.h"

namespace vyn::app {

// A read-only view of a log that draws only the lines in sight, so that a log of hundreds of
// megabytes opens at once. Lines never wrap; text can be selected with the mouse or the
// keyboard (Ctrl+A) and copied (Ctrl+C, or the context menu).
class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  void set_text(logs::LogText text);
  const logs::LogText& text() const { return text_; }
  // Brings the end of the text into sight.
  void scroll_to_end();
  QString selected_text() const;
  void select_all();
  void copy() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Position {
    std::size_t line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  void update_scroll_ranges();
  int visible_lines() const;
  Position position_at(QPoint point) const;
  // The selected columns [first, last) of a line, or an empty range.
  std::pair<qsizetype, qsizetype> selected_columns(std::size_t line, qsizetype length) const;

  logs::LogText text_;
  Position anchor_;
  Position cursor_;
  int line_height_ = 1;
  int char_width_ = 1;
  static constexpr int margin_ = 4;
};

}  // namespace vyn::app
