/*
 * Builds the find bar's widgets and runs its searches. Typing, the two check boxes, Enter and the
 * Previous and Next buttons all lead to search_from, which cancels any running search and starts a
 * worker thread over the log's file. The worker posts its answer back to the GUI thread, where
 * show_result drops it unless its generation is still current, and otherwise selects the match in
 * the view and sets the note. cancel_search joins the worker and bumps the generation, so it runs
 * before each new search and on destruction. origin_, typing_backward_ and typing_wrapped_ carry
 * the state of searching as one types from open() onwards.
 */
#include "config_app/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "config_app/level_style.h"
#include "config_app/log_view.h"

namespace vyn::app {

// Adds a flat tool button with a cross symbol at the end of `layout`; the accessible name is what
// a screen reader announces. The caller connects its click.
QAbstractButton* add_close_button(QHBoxLayout* layout, QWidget* bar, const QString& name,
                                  const QString& tip) {
  auto* close = new QToolButton(bar);
  close->setText(QStringLiteral("\u2715"));
  close->setAccessibleName(name);
  close->setToolTip(tip);
  close->setAutoRaise(true);
  layout->addWidget(close);
  return close;
}

QLabel* add_error_line(QVBoxLayout* rows, QWidget* bar) {
  auto* error = new QLabel(bar);
  error->setObjectName(QStringLiteral("pattern_error"));
  // In the errors' colour, made to read on the bar's background.
  QPalette palette = error->palette();
  // The copy differs from the label's own palette only in its Base, which takes the Window colour,
  // and this copy is what level_colour is given.
  QPalette on_window = palette;
  on_window.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::WindowText, level_colour(logs::Level::error, on_window));
  error->setPalette(palette);
  rows->addWidget(error);
  // Starts hidden; show_error shows it only once there is error text.
  error->hide();
  return error;
}

// An empty error hides the line, so passing {} clears it, as the Go To dialog does on each edit.
void show_error(QLabel* line, const QString& error) {
  line->setText(error);
  line->setVisible(!error.isEmpty());
}

QShortcut* escape_shortcut(QWidget* bar) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), bar);
  // With this context, Esc fires while the focus is anywhere inside the bar, such as in its field,
  // and not when the focus is elsewhere in the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  return escape;
}

FindBar::FindBar(LogView* view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 6, 0, 0);
  rows->setSpacing(2);
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  rows->addLayout(layout);
  auto* label = new QLabel(tr("F&ind:"), this);
  layout->addWidget(label);
  field_ = new QLineEdit(this);
  label->setBuddy(field_);  // names the field for a screen reader
  field_->setObjectName(QStringLiteral("find_field"));
  field_->setClearButtonEnabled(true);
  // Lets eventFilter turn Enter and Shift+Enter in the field into Next and Previous.
  field_->installEventFilter(this);
  layout->addWidget(field_, 1);
  auto* previous = new QPushButton(tr("&Previous"), this);
  auto* next = new QPushButton(tr("&Next"), this);
  layout->addWidget(previous);
  layout->addWidget(next);
  match_case_ = new QCheckBox(tr("Match &case"), this);
  layout->addWidget(match_case_);
  regex_ = new QCheckBox(tr("Regular e&xpression"), this);
  layout->addWidget(regex_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("find_note"));
  // Reserves room for the wrap note plus two spaces, so the field keeps its width as the note
  // changes.
  note_->setMinimumWidth(
      fontMetrics().horizontalAdvance(QStringLiteral("Wrapped to the bottom  ")));
  layout->addWidget(note_);
  add_bar_end(layout, this, tr("Close find"), tr("Close (Esc)"), &FindBar::close_bar,
              &FindBar::escape);
  error_ = add_error_line(rows, this);
  progress_ = new QTimer(this);
  // Every 100 ms show_progress updates the percentage. search_from starts the timer, and
  // show_result and cancel_search stop it.
  progress_->setInterval(100);
  connect(progress_, &QTimer::timeout, this, &FindBar::show_progress);

  // textEdited is not emitted for text set from code, so only the user's edits search. Toggling
  // either box redoes the highlight and the search as well.
  connect(field_, &QLineEdit::textEdited, this, &FindBar::text_changed);
  connect(match_case_, &QCheckBox::toggled, this, &FindBar::text_changed);
  connect(regex_, &QCheckBox::toggled, this, &FindBar::text_changed);
  connect(next, &QPushButton::clicked, this, &FindBar::find_next);
  connect(previous, &QPushButton::clicked, this, &FindBar::find_previous);
  hide();
}

// Joins the worker before the members go, so the worker never runs against a destroyed bar.
FindBar::~FindBar() { cancel_search(); }

void FindBar::open() {
  const bool was_hidden = isHidden();
  const bool at_end = view_->is_at_end();  // before the bar takes its height from the view
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
  // Opening a bar that is already visible only refocuses the field and selects its text, keeping
  // the typing origin and the last match.
  if (was_hidden) {
    // At the end of the log the newest match is the one wanted: typing searches back from there.
    typing_backward_ = at_end;
    // With the end in sight, typing searches backwards from the largest offset there is; otherwise
    // it searches forwards from the view's first visible line.
    origin_ =
        typing_backward_ ? std::numeric_limits<std::uint64_t>::max() : view_->first_visible_line();
    typing_wrapped_ = false;
    last_match_.reset();
    highlight();
  }
}

void FindBar::close_bar() {
  cancel_search();
  hide();
  // An empty Pattern removes the marks from the view.
  view_->set_highlight(logs::Pattern{});
  view_->setFocus(Qt::OtherFocusReason);
}

void FindBar::escape() {
  // The first Esc stops a long search, the next one closes the bar.
  if (is_searching()) {
    // cancel_search bumps the generation, so show_result will never run for this search;
    // search_finished is therefore emitted here.
    cancel_search();
    note_->setText(tr("Search cancelled"));
    emit search_finished();
    return;
  }
  close_bar();
}

RegexMatcher::Made FindBar::matcher() const {
  // An empty Made, with no matcher and no error, when there is no log, the box is unticked or the
  // field is empty.
  if (view_->log() == nullptr || !regex_->isChecked() || field_->text().isEmpty()) return {};
  return RegexMatcher::make(field_->text(), match_case_->isChecked(),
                            view_->log()->encoding().encoding);
}

void FindBar::highlight() {
  RegexMatcher::Made made = matcher();
  show_error(error_, made.error);
  // A valid regular expression highlights with its matcher. Otherwise the plain pattern is used,
  // and that pattern is empty while the regular expression box is ticked, so an invalid expression
  // marks nothing.
  if (made.matcher) return view_->set_highlight(std::move(made.matcher));
  view_->set_highlight(pattern());
}

logs::Pattern FindBar::pattern() const {
  // Empty while the regular expression box is ticked, so search_from then searches with the
  // matcher alone.
  if (view_->log() == nullptr || regex_->isChecked()) return {};
  return logs::Pattern(field_->text().toStdString(), match_case_->isChecked(),
                       view_->log()->encoding());
}

void FindBar::text_changed() {
  highlight();
  // An edit forgets the last match, so the next F3 steps from the caret.
  last_match_.reset();
  // A visible error line means an invalid regular expression, which leaves nothing to search.
  if (field_->text().isEmpty() || !error_->isHidden()) {
    cancel_search();
    note_->clear();
    return;
  }
  typing_ = true;
  // Searches from origin_, not from the selection. For example, if "ab" was found at 500 while
  // searching forwards, origin_ is 500, so typing "abc" finds 500 again when it still matches.
  search_from(origin_, typing_backward_);
}

std::uint64_t FindBar::next_start() const {
  // True only while the selection spans exactly the last match. For example, a match at 200 of
  // length 5 needs the selection 200 to 205.
  const bool on_match =
      last_match_ && view_->has_selection() &&
      view_->offset_of(view_->selection_start()) == last_match_->offset &&
      view_->offset_of(view_->selection_end()) == last_match_->offset + last_match_->length;
  // Starting one byte after the match's start steps past it, so Next does not find it again. Once
  // the user has moved the selection, the search starts from the caret.
  return on_match ? last_match_->offset + 1 : view_->offset_of(view_->caret());
}

void FindBar::find_next() {
  // With the bar hidden or its field empty, F3 only opens the bar.
  if (isHidden() || field_->text().isEmpty()) return open();
  typing_ = false;
  search_from(next_start(), false);
}

void FindBar::find_previous() {
  if (isHidden() || field_->text().isEmpty()) return open();
  typing_ = false;
  // A backward search from the selection's start, so a selected match is not found again.
  search_from(view_->offset_of(view_->selection_start()), true);
}

void FindBar::cancel_search() {
  // The worker sees this flag through its SearchScope.
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) {
    // join waits for the worker to return before the note and the timer are reset.
    worker_.join();
    if (!done_) note_->clear();  // "Searching..." no more
  }
  done_ = true;
  progress_->stop();
  // An answer the old worker has already queued now carries an older generation, so show_result
  // drops it.
  ++generation_;
}

void FindBar::show_progress() {
  // Nothing to show without a running search, and with zero bytes the share would divide by zero.
  if (!is_searching() || !searched_ || searching_bytes_ == 0) return;
  const double share =
      static_cast<double>(searched_->load()) / static_cast<double>(searching_bytes_);
  // Capped at 99, so the bar never reads 100% before the answer arrives. For example, 730 of 1000
  // bytes reads 73%.
  note_->setText(tr("Searching... %1%").arg(std::min(99, static_cast<int>(share * 100))));
}

void FindBar::search_from(std::uint64_t start, bool backward) {
  // Cancelling first keeps at most one worker and leaves worker_ joinable no more, since assigning
  // a new thread to a joinable std::thread calls std::terminate.
  cancel_search();
  const logs::Pattern wanted = pattern();
  const std::shared_ptr<const RegexMatcher> regex = matcher().matcher;
  logs::LogFile* log = view_->log();
  // With nothing to search, "No matches" shows at once under the current generation, so the answer
  // is not dropped.
  if ((wanted.empty() && !regex) || log == nullptr) {
    show_result(generation_, std::nullopt, backward);
    return;
  }
  note_->setText(tr("Searching..."));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  searched_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The total for the percentage; searched_ counts up from 0 as the worker reads.
  searching_bytes_ = log->size();
  done_ = false;
  progress_->start();
  // Captured by the worker, so its answer can be checked against generation_ when it arrives.
  const unsigned generation = generation_;
  // The worker holds the file it searches, so a reload meanwhile cannot pull it away.
  worker_ = std::thread([this, file = log->file(), begin = log->begin(), size = log->size(), wanted,
                         regex = regex ? regex->copy() : nullptr, encoding = log->encoding(), start,
                         backward, cancel = cancel_, searched = searched_, generation] {
    // The captured shared pointers keep the flag and the counter alive for as long as the worker
    // uses them.
    const logs::SearchScope scope{file.get(), begin, size, cancel.get(), searched.get()};
    const auto found = regex ? logs::find_around(scope, encoding, *regex, start, backward)
                             : logs::find_around(scope, wanted, start, backward);
    // A cancelled search posts nothing; cancel_search resets done_ and the note itself.
    if (cancel->load()) return;
    // Written on the worker thread, hence atomic. is_searching reads false from here on, before
    // the answer is shown.
    done_ = true;
    // Delivered on the GUI thread; the bar joins this thread before it goes, and Qt drops the
    // call if the bar has gone by then.
    QMetaObject::invokeMethod(
        this, [this, generation, found, backward] { show_result(generation, found, backward); },
        Qt::QueuedConnection);
  });
}

void FindBar::show_result(unsigned generation, std::optional<logs::Found> found, bool backward) {
  // Drops the answers of searches that were cancelled or replaced since they started.
  if (generation != generation_) return;
  progress_->stop();
  if (!found) {
    note_->setText(tr("No matches"));
  } else {
    const logs::Match match = found->match;
    // A match in a line the filter hides shows all lines again.
    if (logs::LineFilter* filter = view_->filter()) {
      // The filter is asked about the start of the match's line. When the nearest line it keeps is
      // another one, that line is hidden, so the filter is cleared and the selection can be seen.
      const std::uint64_t start = view_->log()->line_start_at(match.offset);
      if (filter->line_near(start) != start) view_->clear_filter();
    }
    view_->select(view_->position_of(match.offset),
                  view_->position_of(match.offset + match.length));
    // Typing on searches from this match: backwards from just after its start, so that it is
    // found again when it still matches.
    origin_ = match.offset + (typing_backward_ ? 1 : 0);
    // next_start uses this to step past the match while it is still selected.
    last_match_ = match;
    // A search as one types goes on from the last match, but a round of the end since the bar
    // opened is still one: the note stays until a step with F3 or Enter.
    const bool wrapped = found->wrapped || (typing_ && typing_wrapped_);
    // Only a typing search updates the kept flag. An F3 step reports just its own wrap and leaves
    // the flag as it is.
    if (typing_) typing_wrapped_ = wrapped;
    if (!wrapped) {
      note_->clear();
    } else {
      // A backward search wraps from the top round to the bottom, a forward one from the bottom to
      // the top.
      note_->setText(backward ? tr("Wrapped to the bottom") : tr("Wrapped to the top"));
    }
  }
  emit search_finished();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter steps forwards and Shift+Enter backwards. Returning true keeps the key from the line
    // edit and from the window.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        find_previous();
      } else {
        find_next();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vyn::app
