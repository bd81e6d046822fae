#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace vyn::app {

class LogView;

// The log window's filter (Ctrl+L): shows only the lines that hold a text, with their count,
// found by a worker that reads the log as a search does (the count grows while it reads).
// Esc or closing the bar shows all lines again, from the same place.
class LogFilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit LogFilterBar(LogView* view, QWidget* parent = nullptr);

  void open();
  void close_bar();
  // Filters again (the log was read anew or has grown).
  void apply();

  QLineEdit* field() const { return field_; }
  QLabel* count() const { return count_; }

 signals:
  // The worker has read the whole log.
  void filter_finished();

 private:
  void show_count();

  LogView* view_;
  QLineEdit* field_;
  QCheckBox* match_case_;
  QLabel* count_;
  QTimer* typing_;
  QTimer* progress_;
};

}  // namespace vyn::app
