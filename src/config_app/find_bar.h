#pragma once

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "config_app/regex_matcher.h"
#include "logs/log_search.h"
#include "logs/pattern.h"

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QTimer;

namespace vyn::app {

class LogView;

QAbstractButton* add_close_button(QHBoxLayout* layout, QWidget* bar, const QString& name,
                                  const QString& tip);
QShortcut* escape_shortcut(QWidget* bar);
// A line under a bar's fields that says what is wrong with a regular expression; hidden while
// nothing is.
QLabel* add_error_line(QVBoxLayout* rows, QWidget* bar);
void show_error(QLabel* line, const QString& error);

// The end of a bar below the log: a close button named `name` (its symbol says nothing to a
// screen reader) that calls `close`, and Esc anywhere in the bar, which calls `escape`.
template <typename Bar>
void add_bar_end(QHBoxLayout* layout, Bar* bar, const QString& name, const QString& tip,
                 void (Bar::*close)(), void (Bar::*escape)());

// The log window's find bar: searches the log as the user types, from the place in sight
// onwards, and steps to the next or previous match (from the caret when the user has moved it
// since), round the ends with a note. Searches read the file on a worker thread with their
// progress in the bar; typing on or Esc cancels one. Case is ignored for every letter of Unicode
// unless "Match case" is ticked. With "Regular expression" ticked the text is one, and what is
// wrong with it is said under the field at once.
class FindBar : public QWidget {
  Q_OBJECT

 public:
  explicit FindBar(LogView* view, QWidget* parent = nullptr);
  ~FindBar() override;

  // Shows the bar with its text selected for typing over.
  void open();
  // Hides the bar and its marks, and gives the view the focus back.
  void close_bar();
  void find_next();
  void find_previous();
  // Stops a running search; its answer never shows.
  void cancel_search();

  QLineEdit* field() const { return field_; }
  QCheckBox* match_case() const { return match_case_; }
  QCheckBox* regular_expression() const { return regex_; }
  // What is wrong with the regular expression (hidden when nothing is).
  QLabel* error() const { return error_; }
  QLabel* note() const { return note_; }
  // True while a search runs.
  bool is_searching() const { return worker_.joinable() && !done_; }

 signals:
  // A search has ended (found, not found or cancelled by a newer one).
  void search_finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void search_from(std::uint64_t start, bool backward);
  void show_result(unsigned generation, std::optional<logs::Found> found, bool backward);
  logs::Pattern pattern() const;
  // The regular expression when one is asked for; its error shows under the field.
  RegexMatcher::Made matcher() const;
  void highlight();
  void text_changed();
  void escape();
  void show_progress();
  // Where F3 goes on from: just after the last match while it is still selected, else the
  // caret.
  std::uint64_t next_start() const;

  LogView* view_;
  QLineEdit* field_;
  QCheckBox* match_case_;
  QCheckBox* regex_;
  QLabel* note_;
  QLabel* error_;
  QTimer* progress_;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<std::atomic<std::uint64_t>> searched_;
  std::uint64_t searching_bytes_ = 0;
  std::atomic<bool> done_{true};
  unsigned generation_ = 0;
  // Where typing searches from: the start of the match in sight, or of the view when the bar
  // opened.
  std::uint64_t origin_ = 0;
  // Typing searches backwards: the bar opened with the end of the log in sight.
  bool typing_backward_ = false;
  // The running search is one as the user types (not a step with F3), and such a search has
  // gone round the end since the bar opened.
  bool typing_ = false;
  bool typing_wrapped_ = false;
  std::optional<logs::Match> last_match_;
};

template <typename Bar>
void add_bar_end(QHBoxLayout* layout, Bar* bar, const QString& name, const QString& tip,
                 void (Bar::*close)(), void (Bar::*escape)()) {
  QObject::connect(add_close_button(layout, bar, name, tip), &QAbstractButton::clicked, bar, close);
  QObject::connect(escape_shortcut(bar), &QShortcut::activated, bar, escape);
}

}  // namespace vyn::app
