#include "config_app/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include "config_app/log_view.h"
#include "platform/text_codec.h"

namespace vyn::app {

FindBar::FindBar(LogView* view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  layout->addWidget(new QLabel(tr("Find:"), this));
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("find_field"));
  field_->setClearButtonEnabled(true);
  field_->installEventFilter(this);
  layout->addWidget(field_, 1);
  auto* previous = new QPushButton(tr("&Previous"), this);
  auto* next = new QPushButton(tr("&Next"), this);
  layout->addWidget(previous);
  layout->addWidget(next);
  match_case_ = new QCheckBox(tr("Match &case"), this);
  layout->addWidget(match_case_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("find_note"));
  note_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Wrapped to the bottom  ")));
  layout->addWidget(note_);
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(tr("Close (Esc)"));
  close->setAutoRaise(true);
  layout->addWidget(close);

  connect(field_, &QLineEdit::textEdited, this, &FindBar::text_changed);
  connect(match_case_, &QCheckBox::toggled, this, &FindBar::text_changed);
  connect(next, &QPushButton::clicked, this, &FindBar::find_next);
  connect(previous, &QPushButton::clicked, this, &FindBar::find_previous);
  connect(close, &QToolButton::clicked, this, &FindBar::close_bar);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &FindBar::close_bar);
  hide();
}

FindBar::~FindBar() { cancel_search(); }

void FindBar::open() {
  const bool was_hidden = isHidden();
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
  if (was_hidden) {
    origin_ = view_->offset_of({view_->first_visible_line(), 0});
    view_->set_highlight(needle());
  }
}

void FindBar::close_bar() {
  cancel_search();
  hide();
  view_->set_highlight({});
  view_->setFocus(Qt::OtherFocusReason);
}

logs::Needle FindBar::needle() const {
  logs::Needle needle;
  needle.match_case = match_case_->isChecked();
  try {
    needle.bytes = platform::encode_system_text(field_->text().toStdString());
  } catch (const platform::TextCodecError&) {
    // Text the log's code page cannot hold occurs nowhere in the log.
    needle.bytes.clear();
  }
  return needle;
}

void FindBar::text_changed() {
  view_->set_highlight(needle());
  if (field_->text().isEmpty()) {
    cancel_search();
    note_->clear();
    return;
  }
  search_from(origin_, false);
}

void FindBar::find_next() {
  if (isHidden() || field_->text().isEmpty()) return open();
  const LogView::Position start = view_->selection_start();
  const bool on_match = start != view_->selection_end();
  search_from(on_match ? view_->offset_of(start) + 1 : origin_, false);
}

void FindBar::find_previous() {
  if (isHidden() || field_->text().isEmpty()) return open();
  search_from(view_->offset_of(view_->selection_start()), true);
}

void FindBar::cancel_search() {
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) {
    worker_.join();
    if (!done_) note_->clear();  // "Searching..." no more
  }
  ++generation_;
}

void FindBar::search_from(std::uint64_t start, bool backward) {
  cancel_search();
  const logs::Needle wanted = needle();
  if (wanted.bytes.empty()) {
    show_result(generation_, std::nullopt, backward);
    return;
  }
  note_->setText(tr("Searching..."));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  done_ = false;
  const unsigned generation = generation_;
  // The worker holds the text it searches, so a reload meanwhile cannot pull it away.
  worker_ = std::thread([this, text = view_->shared_text(), wanted, start, backward,
                         cancel = cancel_, generation] {
    const auto found = logs::find_around(text->bytes(), wanted, start, backward, cancel.get());
    if (cancel->load()) return;
    done_ = true;
    // Delivered on the GUI thread; the bar joins this thread before it goes, and Qt drops the
    // call if the bar has gone by then.
    QMetaObject::invokeMethod(
        this, [this, generation, found, backward] { show_result(generation, found, backward); },
        Qt::QueuedConnection);
  });
}

void FindBar::show_result(unsigned generation, std::optional<logs::Found> found, bool backward) {
  if (generation != generation_) return;
  if (!found) {
    note_->setText(tr("No matches"));
  } else {
    const std::uint64_t end = found->offset + needle().bytes.size();
    view_->select(view_->position_of(found->offset), view_->position_of(end));
    origin_ = found->offset;
    if (!found->wrapped) {
      note_->clear();
    } else {
      note_->setText(backward ? tr("Wrapped to the bottom") : tr("Wrapped to the top"));
    }
  }
  emit search_finished();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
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
