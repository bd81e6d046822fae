#include "config_app/log_filter_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"

namespace vyn::app {

LogFilterBar::LogFilterBar(LogView* view, QWidget* parent) : QWidget(parent), view_(view) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 6, 0, 0);
  auto* label = new QLabel(tr("Show only lines &with:"), this);
  layout->addWidget(label);
  field_ = new QLineEdit(this);
  label->setBuddy(field_);  // names the field for a screen reader
  field_->setObjectName(QStringLiteral("filter_field"));
  field_->setClearButtonEnabled(true);
  layout->addWidget(field_, 1);
  match_case_ = new QCheckBox(tr("Match c&ase"), this);
  layout->addWidget(match_case_);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("filter_count"));
  count_->setMinimumWidth(
      fontMetrics().horizontalAdvance(QStringLiteral("4,000,000 lines (99%)  ")));
  layout->addWidget(count_);
  add_bar_end(layout, this, tr("Show all lines"), tr("Show all lines (Esc)"),
              &LogFilterBar::close_bar, &LogFilterBar::close_bar);

  // A pause in typing starts the filter, so that each key does not start a pass of its own.
  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(250);
  progress_ = new QTimer(this);
  progress_->setInterval(100);
  connect(typing_, &QTimer::timeout, this, &LogFilterBar::apply);
  connect(progress_, &QTimer::timeout, this, &LogFilterBar::show_count);
  connect(field_, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
  connect(field_, &QLineEdit::returnPressed, this, &LogFilterBar::apply);
  connect(match_case_, &QCheckBox::toggled, this, &LogFilterBar::apply);
  hide();
}

void LogFilterBar::open() {
  show();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

void LogFilterBar::close_bar() {
  typing_->stop();
  progress_->stop();
  view_->clear_filter();
  count_->clear();
  hide();
  view_->setFocus(Qt::OtherFocusReason);
}

void LogFilterBar::apply() {
  typing_->stop();
  logs::LogFile* log = view_->log();
  if (field_->text().isEmpty() || log == nullptr) {
    progress_->stop();
    view_->clear_filter();
    count_->clear();
    return;
  }
  logs::Pattern pattern(field_->text().toStdString(), match_case_->isChecked(), log->encoding());
  view_->set_filter(std::make_unique<logs::LineFilter>(log->file(), log->encoding(), log->size(),
                                                       std::move(pattern)));
  progress_->start();
  show_count();
}

void LogFilterBar::show_count() {
  const logs::LineFilter* filter = view_->filter();
  if (filter == nullptr) {
    progress_->stop();
    return;
  }
  QString text = QLocale::system().toString(static_cast<qulonglong>(filter->count())) +
                 (filter->count() == 1 ? tr(" line") : tr(" lines"));
  if (filter->full()) text += tr(" (only the first are shown)");
  if (!filter->finished()) {
    const double share = filter->size() == 0 ? 1
                                             : static_cast<double>(filter->done()) /
                                                   static_cast<double>(filter->size());
    text += tr(" (%1%)").arg(std::min(99, static_cast<int>(share * 100)));
  }
  count_->setText(text);
  view_->refresh_bars();
  if (filter->finished()) {
    progress_->stop();
    emit filter_finished();
  }
}

}  // namespace vyn::app
