// The log view's levels: the marks in the margin, and the steps to the next warning or error.
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "config_app/level_style.h"
#include "config_app/log_view.h"

namespace vyn::app {

void LogView::paint_marks(QPainter& painter, const std::vector<Row>& rows) {
  // Over what a line scrolled left drew into the margin.
  painter.fillRect(QRect(0, 0, text_left(), viewport()->height()), palette().color(QPalette::Base));
  QFont bold = font();
  bold.setBold(true);
  painter.setFont(bold);
  for (const Row& row : rows) {
    if (row.continued) {
      // A piece of a long line goes on from the row above: a mark of its own, in any level.
      painter.setPen(palette().color(QPalette::PlaceholderText));
      painter.drawText(QRectF(margin, row.top, gutter_ - 4, line_height_), Qt::AlignCenter,
                       QStringLiteral("\u00BB"));
      continue;
    }
    if (row.level < logs::Level::warning && row.level != logs::Level::debug) continue;
    const QColor colour = level_colour(row.level, palette());
    if (row.first) {
      painter.setPen(colour);
      painter.drawText(QRectF(margin, row.top, gutter_ - 4, line_height_), Qt::AlignCenter,
                       level_mark(row.level));
    } else if (row.level >= logs::Level::warning) {
      // The further lines of a warning or an error: a bar beside them.
      painter.fillRect(QRectF(margin + (gutter_ - 4) / 2.0 - 1, row.top, 2, line_height_), colour);
    }
  }
  painter.setFont(font());
}

void LogView::go_to_graver(bool backward) {
  if (!log_) return;
  cancel_copy();
  emit note(backward ? tr("Looking for the previous warning or error...")
                     : tr("Looking for the next warning or error..."));
  worker_->start([this, file = log_->file(), begin = log_->begin(), size = log_->size(),
                  encoding = log_->encoding(), from = selection_.caret.line,
                  backward](const std::atomic<bool>& cancel) {
    const logs::SearchScope scope{file.get(), begin, size, &cancel, nullptr};
    const auto found = logs::find_level_line(scope, encoding, from, backward, logs::Level::warning);
    return ViewWorker::Answer([this, found, backward] { found_graver(found, backward); });
  });
}

void LogView::show_line(std::uint64_t start) {
  if (!log_) return;
  if (filter_ && filter_->line_near(start) != start) clear_filter();
  set_selection({{start, 0}, {start, 0}});
  caret_x_ = 0;
  following_end_ = false;
  set_top(walk(start, -(visible_lines() / 3)));
  set_x(0);
}

void LogView::found_graver(std::optional<std::uint64_t> start, bool backward) {
  if (!start) {
    emit note(backward ? tr("No warning or error above the caret.")
                       : tr("No warning or error below the caret."));
  } else {
    // A line the filter hides shows all lines again.
    const std::string_view name = logs::level_name(logs::line_level(*log_, *start));
    show_line(*start);
    emit note(tr("%1 at line %2.")
                  .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                       QLocale::system().toString(std::llround(line_number(*start)) + 1)));
  }
  emit graver_found();
}

}  // namespace vyn::app
