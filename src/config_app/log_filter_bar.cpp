/*
 * Builds the rows of the log filter bar and turns what they hold into line rules that the log view
 * runs as a `LineFilter`. Each row has a field and three check boxes. An edit restarts a 250 ms
 * single-shot timer that calls `apply`, while Return or any toggle calls it at once. `apply` makes
 * one rule per non-empty row and leaves the shown filter as it is while any row's regular
 * expression fails. Once a filter is set, a 100 ms timer polls `show_count`, which writes the
 * growing count and stops itself and emits `filter_finished` when the pass ends. Only rows added
 * by `add_row` get a remove button, so the first row is never removed.
 */
#include "config_app/log_filter_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"
#include "config_app/regex_matcher.h"

namespace vyn::app {

// The row's horizontal line is the first item of the vertical layout. `LogFilterBar` reaches it by
// `itemAt(0)` to append its own widgets, so it must stay the first item added.
FilterRow::FilterRow(QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  rows->addLayout(line);
  label = new QLabel(tr("Show only lines &with:"), this);
  line->addWidget(label);
  field = new QLineEdit(this);
  field->setObjectName(QStringLiteral("filter_field"));
  field->setClearButtonEnabled(true);
  label->setBuddy(field);
  line->addWidget(field, 1);
  match_case = new QCheckBox(tr("Match c&ase"), this);
  line->addWidget(match_case);
  regex = new QCheckBox(tr("Regular e&xpression"), this);
  line->addWidget(regex);
  hide_matching = new QCheckBox(tr("&Hide matching lines"), this);
  line->addWidget(hide_matching);
  error = add_error_line(rows, this);
  // Both texts keep the "&w" mnemonic, so the same key still reaches the field through the label's
  // buddy.
  connect(hide_matching, &QCheckBox::toggled, this, [this](bool hide) {
    label->setText(hide ? tr("Hide lines &with:") : tr("Show only lines &with:"));
  });
}

LogFilterBar::LogFilterBar(LogView* view, QWidget* parent) : QWidget(parent), view_(view) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 6, 0, 0);
  layout_->setSpacing(4);
  auto* first = new FilterRow(this);
  rows_.push_back(first);
  layout_->addWidget(first);
  // The count, the "+" button and the bar's end are added to the first row's line only.
  auto* line = qobject_cast<QHBoxLayout*>(first->layout()->itemAt(0)->layout());
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("filter_count"));
  // Sized for a long count, so the field does not shrink and grow as the count gains digits.
  count_->setMinimumWidth(
      fontMetrics().horizontalAdvance(QStringLiteral("4,000,000 lines (99%)  ")));
  line->addWidget(count_);
  auto* more = new QToolButton(this);
  more->setText(QStringLiteral("+"));
  more->setToolTip(tr("Add a filter: lines show when every filter lets them"));
  more->setAccessibleName(tr("Add a filter"));
  more->setAutoRaise(true);
  line->addWidget(more);
  connect(more, &QToolButton::clicked, this, &LogFilterBar::add_row);
  add_bar_end(line, this, tr("Show all lines"), tr("Show all lines (Esc)"),
              &LogFilterBar::close_bar, &LogFilterBar::close_bar);

  // A pause in typing starts the filter, so that each key does not start a pass of its own.
  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(250);
  progress_ = new QTimer(this);
  progress_->setInterval(100);
  connect(typing_, &QTimer::timeout, this, &LogFilterBar::apply);
  connect(progress_, &QTimer::timeout, this, &LogFilterBar::show_count);
  // This must follow the creation of `typing_`, because `wire` connects each field to that timer.
  wire(first);
  hide();
}

void LogFilterBar::wire(FilterRow* row) {
  // Each edit restarts the single-shot timer, so `apply` runs 250 ms after the last key.
  connect(row->field, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
  connect(row->field, &QLineEdit::returnPressed, this, &LogFilterBar::apply);
  for (QCheckBox* box : {row->match_case, row->regex, row->hide_matching}) {
    connect(box, &QCheckBox::toggled, this, &LogFilterBar::apply);
  }
}

FilterRow* LogFilterBar::add_row() {
  auto* row = new FilterRow(this);
  auto* line = qobject_cast<QHBoxLayout*>(row->layout()->itemAt(0)->layout());
  row->remove = new QToolButton(row);
  row->remove->setText(QStringLiteral("\u2715"));
  row->remove->setToolTip(tr("Remove this filter"));
  row->remove->setAutoRaise(true);
  line->addWidget(row->remove);
  // The lambda captures the row pointer; the row is a child of the bar.
  connect(row->remove, &QToolButton::clicked, this, [this, row] { remove_row(row); });
  wire(row);
  rows_.push_back(row);
  layout_->addWidget(row);
  row->field->setFocus(Qt::OtherFocusReason);
  return row;
}

void LogFilterBar::remove_row(FilterRow* row) {
  // The row leaves `rows_` before `apply` reads it. It is deleted later because this runs from its
  // own button's click, and hidden now so the layout closes up at once.
  std::erase(rows_, row);
  row->deleteLater();
  row->hide();
  rows_.front()->field->setFocus(Qt::OtherFocusReason);
  apply();
}

void LogFilterBar::open() {
  show();
  // Selecting the old text lets new typing replace it.
  field()->setFocus(Qt::ShortcutFocusReason);
  field()->selectAll();
}

void LogFilterBar::close_bar() {
  // Stopping the timers keeps a pending `apply` or count poll from running after the bar is
  // closed.
  typing_->stop();
  progress_->stop();
  view_->clear_filter();
  count_->clear();
  hide();
  view_->setFocus(Qt::OtherFocusReason);
}

void LogFilterBar::apply() {
  // Stopping the timer keeps an `apply` from Return or a toggle from being repeated when the timer
  // fires.
  typing_->stop();
  logs::LogFile* log = view_->log();
  std::vector<logs::LineRule> rules;
  bool invalid = false;
  for (FilterRow* row : rows_) {
    const QString text = row->field->text();
    QString error;
    // An empty row, or no log, adds no rule, and `show_error` clears that row's error.
    if (!text.isEmpty() && log != nullptr) {
      logs::LineRule rule;
      rule.hide = row->hide_matching->isChecked();
      if (row->regex->isChecked()) {
        RegexMatcher::Made made =
            RegexMatcher::make(text, row->match_case->isChecked(), log->encoding().encoding);
        error = made.error;
        rule.regex = std::move(made.matcher);
      } else {
        rule.plain =
            logs::Pattern(text.toStdString(), row->match_case->isChecked(), log->encoding());
      }
      // A regular expression that failed to compile adds no rule; its error shows under the row.
      if (error.isEmpty()) rules.push_back(std::move(rule));
    }
    show_error(row->error, error);
    invalid = invalid || !error.isEmpty();
  }
  // For example, rows "timeout" and "" give one rule and a new filter, while two empty rows give
  // none, and all lines show again.
  if (rules.empty() || invalid) {
    // What was shown stays while an expression is being typed.
    if (invalid) return;
    progress_->stop();
    view_->clear_filter();
    count_->clear();
    return;
  }
  // Every call replaces the view's filter with a new one that starts its pass from the beginning;
  // the count is shown at once and then every 100 ms.
  view_->set_filter(std::make_unique<logs::LineFilter>(log->file(), log->encoding(), log->size(),
                                                       std::move(rules)));
  progress_->start();
  show_count();
}

// Polled by `progress_` while a pass runs. With no filter set it only stops the polling.
void LogFilterBar::show_count() {
  const logs::LineFilter* filter = view_->filter();
  if (filter == nullptr) {
    progress_->stop();
    return;
  }
  // Whether the pass has ended is read before what it counted: read after, the end could come
  // between the two reads, and a count from before it would be shown as the final one.
  const bool finished = filter->finished();
  const std::size_t count = filter->count();
  QString text = QLocale::system().toString(static_cast<qulonglong>(count)) +
                 (count == 1 ? tr(" line") : tr(" lines"));
  if (filter->full()) text += tr(" (only the first are shown)");
  if (!finished) {
    // For example, 512 of 1024 bytes done shows "(50%)". The share is capped at 99 so an
    // unfinished pass never reads 100%, and an empty file counts as a share of 1, so it shows 99%.
    const double share = filter->size() == 0 ? 1
                                             : static_cast<double>(filter->done()) /
                                                   static_cast<double>(filter->size());
    text += tr(" (%1%)").arg(std::min(99, static_cast<int>(share * 100)));
  }
  count_->setText(text);
  // `refresh_bars` lets the view move onto lines the pass has found since the last poll.
  view_->refresh_bars();
  if (finished) {
    progress_->stop();
    emit filter_finished();
  }
}

}  // namespace vyn::app
