#pragma once

#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace vyn::app {

class LogView;

// One filter of the bar: a text (or a regular expression) whose lines are shown, or hidden with
// "Hide matching lines"; what is wrong with a regular expression shows under it.
class FilterRow : public QWidget {
  Q_OBJECT

 public:
  explicit FilterRow(QWidget* parent);

  QLineEdit* field;
  QCheckBox* match_case;
  QCheckBox* regex;
  QCheckBox* hide_matching;
  QLabel* error;
  QLabel* label;
  QToolButton* remove = nullptr;  // every row but the first
};

// The log window's filter (Ctrl+L): shows only the lines that hold a text, or hides them, with
// their count, found by a worker that reads the log as a search does (the count grows while it
// reads). More filters can be added; a line shows when every "show" filter matches it and no
// "hide" filter does. Esc or closing the bar shows all lines again, from the same place.
class LogFilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit LogFilterBar(LogView* view, QWidget* parent = nullptr);

  void open();
  void close_bar();
  // Filters again (the log was read anew or has grown).
  void apply();
  // Adds a filter under the others, with the focus in its field.
  FilterRow* add_row();

  // The first filter's field, and each filter.
  QLineEdit* field() const { return rows_.front()->field; }
  const std::vector<FilterRow*>& rows() const { return rows_; }
  QLabel* count() const { return count_; }

 signals:
  // The worker has read the whole log.
  void filter_finished();

 private:
  void show_count();
  void remove_row(FilterRow* row);
  void wire(FilterRow* row);

  LogView* view_;
  QVBoxLayout* layout_;
  std::vector<FilterRow*> rows_;
  QLabel* count_;
  QTimer* typing_;
  QTimer* progress_;
};

}  // namespace vyn::app
