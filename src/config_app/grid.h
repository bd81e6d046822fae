#pragma once

#include <Qt>

class QGridLayout;
class QWidget;

namespace vyn::app {

// The sides of its cell a widget clings to. A widget that clings to no side is centred in its
// cell at its preferred size; one that clings to opposite sides fills the cell that way.
enum class Sticky { none, e, w, se, sw, nsew };

// Where a widget sits in its parent's grid. A negative row means the row after the highest row
// already in use, so widgets placed one after another stack downwards.
struct Cell {
  int row = -1;
  int column = 0;
  int column_span = 1;
  Sticky sticky = Sticky::none;
};

Qt::Alignment alignment_of(Sticky sticky);

// The grid layout of `master`, created (without margins or spacing) when it has none yet.
QGridLayout* grid_of(QWidget* master);

// The row after the highest row that holds a widget, 0 for an empty grid.
int next_free_row(const QGridLayout* grid);

// Columns `first` and `first + 1` each take half of the spare width on top of their widest
// widget. QGridLayout shares space in proportion to the stretch factors instead (equal columns),
// so the halves go to the columns beside the pair; the pair's widgets keep to its middle
// (right-aligned in `first`, left-aligned in the other), which looks the same.
void share_spare_width_equally(QGridLayout* grid, int first);

// Where no row (column) has a stretch factor, the spare height (width) stays empty below the
// rows (right of the columns) instead of being shared out among the widgets.
void keep_spare_space_empty(QGridLayout* grid);

// Puts `widget` into `master`'s grid and returns the row it landed on.
int place(QWidget* master, QWidget* widget, Cell cell);

}  // namespace vyn::app
