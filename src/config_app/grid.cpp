/*
 * Puts widgets into the cells of their parent's QGridLayout, which is created on first use. A
 * Sticky side becomes a Qt alignment, and a negative row places the widget below everything placed
 * so far. The stretch helpers read the cells in use and the stretch factors already set, so they
 * see the whole grid only once the widgets are placed.
 */
#include "config_app/grid.h"

#include <QGridLayout>
#include <QWidget>
#include <algorithm>

namespace vyn::app {

Qt::Alignment alignment_of(Sticky sticky) {
  switch (sticky) {
    case Sticky::none:
      return Qt::AlignCenter;
    case Sticky::e:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Sticky::w:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case Sticky::se:
      return Qt::AlignRight | Qt::AlignBottom;
    case Sticky::sw:
      return Qt::AlignLeft | Qt::AlignBottom;
    case Sticky::nsew:
      return {};  // no alignment: the widget fills its cell
  }
  // Reached only with a value outside the enum, which gets no alignment.
  return {};
}

QGridLayout* grid_of(QWidget* master) {
  // Later calls reuse this grid, so all of the master's widgets share one layout.
  if (auto* grid = qobject_cast<QGridLayout*>(master->layout())) return grid;
  auto* grid = new QGridLayout(master);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

int next_free_row(const QGridLayout* grid) {
  int next = 0;
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, row_span = 0, column_span = 0;
    grid->getItemPosition(i, &row, &column, &row_span, &column_span);
    // Spans count: a widget at row 2 spanning 2 rows makes the next free row 4.
    next = std::max(next, row + row_span);
  }
  return next;
}

void share_spare_width_equally(QGridLayout* grid, int first) {
  // For example, with first = 3, columns 2 and 5 get stretch 1 and take the spare width in equal
  // halves on either side of columns 3 and 4.
  grid->setColumnStretch(first - 1, 1);
  grid->setColumnStretch(first + 2, 1);
}

void keep_spare_space_empty(QGridLayout* grid) {
  bool row_stretch = false;
  bool column_stretch = false;
  int columns = 0;
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, row_span = 0, column_span = 0;
    grid->getItemPosition(i, &row, &column, &row_span, &column_span);
    // Ends one past the rightmost used column, so the column stretch lands on an empty column to
    // the right.
    columns = std::max(columns, column + column_span);
  }
  for (int row = 0; row < grid->rowCount(); ++row) row_stretch |= grid->rowStretch(row) > 0;
  for (int column = 0; column < grid->columnCount(); ++column) {
    column_stretch |= grid->columnStretch(column) > 0;
  }
  // The single stretched empty row or column takes all the spare space, and the used ones keep
  // their preferred size.
  if (!row_stretch) grid->setRowStretch(next_free_row(grid), 1);
  if (!column_stretch) grid->setColumnStretch(columns, 1);
}

int place(QWidget* master, QWidget* widget, Cell cell) {
  QGridLayout* grid = grid_of(master);
  // The row is resolved before adding, since next_free_row counts the widgets already in the grid.
  const int row = cell.row < 0 ? next_free_row(grid) : cell.row;
  grid->addWidget(widget, row, cell.column, 1, cell.column_span, alignment_of(cell.sticky));
  return row;
}

}  // namespace vyn::app
