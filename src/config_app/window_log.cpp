/*
 * Shows one log file in a top-level window: a grid holds the LogView, a find bar and a filter bar
 * (both acting on the view), and a bottom row with status, counting progress, encoding, a log
 * chooser and the Follow box. The opened log lives in the view; open_log replaces it and look
 * applies whatever refresh reports. Two timers share the work: counting_ repeats show_progress
 * every 100 ms while lines are still being counted, and poll_ calls poll while Follow is checked.
 * path_ is the file currently asked for, and the status label's "missing" property remembers a
 * pending missing-file note.
 */
#include "config_app/window_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include "config_app/find_bar.h"
#include "config_app/go_to_dialog.h"
#include "config_app/log_filter_bar.h"
#include "config_app/log_view.h"
#include "config_app/window_placement.h"
#include "logs/go_to.h"
#include "logs/log_folder.h"
#include "platform/read_only_file.h"
#include "service/config.h"

namespace vyn::app {
namespace {

// A followed log is looked at this often: appended lines show within a second.
constexpr int poll_interval_ms = 500;

}  // namespace

// The whole name is lowered and then only its first character raised, so "mONITOR" becomes
// "Monitor" and the title "VYN Monitor Log".
QString log_window_title(const std::string& log_name) {
  QString name = QString::fromStdString(log_name).toLower();
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return QStringLiteral("VYN %1 Log").arg(name);
}

LogWindow::LogWindow(QWidget* master, const service::Config& config, std::string log_name)
    : QObject(master), master_(master), config_(config), log_name_(std::move(log_name)) {
  // Sizing and titling come first, before the layout fills the window.
  configure_window_();

  auto* layout = new QGridLayout(master_);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setRowStretch(0, 1);
  layout->setColumnStretch(0, 1);
  log_ = new LogView(master_);
  log_->setObjectName(QStringLiteral("log_view"));
  layout->addWidget(log_, 0, 0);
  // Hidden until asked for, so that the window shows nothing but the log at first.
  find_ = new FindBar(log_, master_);
  layout->addWidget(find_, 1, 0);
  filter_ = new LogFilterBar(log_, master_);
  layout->addWidget(filter_, 2, 0);

  // The line at the bottom: what happened, how far the lines are counted, how the log is read,
  // and whether it is followed.
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 6, 0, 0);
  status_ = new QLabel(master_);
  status_->setObjectName(QStringLiteral("log_status"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_ = new QLabel(master_);
  progress_->setObjectName(QStringLiteral("log_progress"));
  encoding_ = new QLabel(master_);
  encoding_->setObjectName(QStringLiteral("log_encoding"));
  encoding_->setToolTip(tr("How the log's bytes are read"));
  follow_ = new QCheckBox(tr("&Follow"), master_);
  follow_->setObjectName(QStringLiteral("log_follow"));
  follow_->setToolTip(tr("Show lines as they are written, keeping the newest in sight (Alt+F)"));
  bottom->addWidget(status_, 1);
  bottom->addWidget(progress_);
  bottom->addSpacing(12);
  bottom->addWidget(encoding_);
  bottom->addSpacing(12);
  chooser_ = new QComboBox(master_);
  chooser_->setObjectName(QStringLiteral("log_chooser"));
  chooser_->setToolTip(
      tr("Which log of the data folder is shown: the older ones are its rotated "
         "copies"));
  chooser_->setAccessibleName(tr("Log file"));
  chooser_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  bottom->addWidget(chooser_);
  bottom->addSpacing(12);
  bottom->addWidget(follow_);
  layout->addLayout(bottom, 3, 0);

  // Started by show_progress while counting is unfinished, and stopped by show_progress itself
  // once it is done, so it never needs stopping elsewhere.
  counting_ = new QTimer(this);
  counting_->setInterval(100);
  connect(counting_, &QTimer::timeout, this, &LogWindow::show_progress);
  poll_ = new QTimer(this);
  poll_->setInterval(poll_interval_ms);
  connect(poll_, &QTimer::timeout, this, &LogWindow::poll);
  // Turning Follow on looks at the file at once instead of waiting half a second, jumps to the
  // newest line, and only then starts the timer; turning it off just stops polling.
  connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) return poll_->stop();
    poll();
    log_->scroll_to_end();
    poll_->start();
  });

  // Each shortcut is parented to master_, so it goes away with the window and fires only while
  // that window is active.
  const auto shortcut = [this](const QKeySequence& keys, auto action) {
    connect(new QShortcut(keys, master_), &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence::Find, [this] { find_->open(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { filter_->open(); });
  shortcut(QKeySequence(Qt::Key_F3), [this] { find_->find_next(); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { find_->find_previous(); });
  shortcut(QKeySequence(Qt::Key_F5), [this] { reload(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { open_go_to(); });
  shortcut(QKeySequence(Qt::Key_F8), [this] { log_->go_to_graver(false); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { log_->go_to_graver(true); });
  shortcut(QKeySequence::Close, [this] { master_->close(); });
  connect(log_, &LogView::find_requested, find_, &FindBar::open);
  connect(log_, &LogView::filter_requested, filter_, &LogFilterBar::open);
  connect(log_, &LogView::reload_requested, this, &LogWindow::reload);
  connect(log_, &LogView::note, this, &LogWindow::say);

  // path_ must be set before list_logs, which selects the chooser entry whose path equals it.
  path_ = config_.get_log_path(log_name_);
  list_logs();
  connect(chooser_, &QComboBox::activated, this, &LogWindow::choose);
  open_log(true);
  log_->setFocus();
  // The close box destroys the window and this object with it.
  master_->setAttribute(Qt::WA_DeleteOnClose);
}

QString LogWindow::path_text() const {
  return QDir::toNativeSeparators(QString::fromStdString(path_));
}

void LogWindow::say(const QString& text) {
  status_->setText(text);
  status_->setToolTip(text);
}

// On failure the first open clears the view so nothing stale shows, while a later open keeps any
// log already read and says so. On success the status is cleared only for a later open, and a
// visible filter is re-applied to the new content.
bool LogWindow::open_log(bool first) {
  logs::LogFile::Opened opened = logs::open_unlinked(path_, log_->measure_factory());
  if (!opened.log) {
    const QString why = QString::fromStdString(logs::describe(opened.problem, opened.reason));
    if (first) {
      log_->set_log(nullptr);
      say(tr("%1 %2.").arg(path_text(), why));
    } else if (log_->log() != nullptr) {
      say(tr("%1 %2; still showing what was read before.").arg(path_text(), why));
    } else {
      say(tr("%1 %2.").arg(path_text(), why));
    }
    return false;
  }
  // A match found in the old file would point into the new one.
  find_->cancel_search();
  encoding_->setText(QString::fromStdString(logs::encoding_name(opened.log->encoding())));
  log_->set_log(std::move(opened.log));
  if (!first) say({});
  if (filter_->isVisible()) filter_->apply();
  show_progress();
  return true;
}

void LogWindow::show_progress() {
  const logs::LogFile* log = log_->log();
  log_->refresh_bars();
  // No log, or counting finished with no tail left, hides the progress and stops the timer.
  if (log == nullptr || (log->index_numbers().complete() && !log->index_numbers().has_tail())) {
    progress_->clear();
    counting_->stop();
    return;
  }
  const double share = log->index_numbers().progress();
  // Capped at 99 and truncated, so 0.996 shows 99% and 100% never appears while counting goes on.
  progress_->setText(tr("Counting lines: %1%").arg(std::min(99, static_cast<int>(share * 100))));
  if (!counting_->isActive()) counting_->start();
}

// Callers must ensure a log is shown: reload and poll both check before calling.
void LogWindow::look(bool following) {
  using Change = logs::LogFile::Change;
  // Asked before the log takes in what was added.
  const bool at_end = log_->is_at_end();
  const logs::LogFile::Refresh refresh = log_->log()->refresh();
  switch (refresh.change) {
    case Change::none:
      return;
    case Change::grew:
      log_->log_grew(at_end);
      if (filter_->isVisible()) filter_->apply();
      show_progress();
      // A note that the log was missing no longer holds.
      if (status_->property("missing").toBool()) say({});
      status_->setProperty("missing", false);
      return;
    // Truncated and replaced logs are reopened, and only a successful reopen overwrites the
    // failure message that open_log leaves.
    case Change::truncated:
      if (open_log(false)) say(tr("The log was truncated; it is shown anew."));
      break;
    case Change::replaced:
      if (open_log(false)) {
        say(following ? tr("The log was rotated; following the new file.")
                      : tr("The log was rotated or replaced; showing the new file."));
      }
      break;
    case Change::missing:
      say(tr("%1 is missing for now (being rotated?); still showing what was read before.")
              .arg(path_text()));
      status_->setProperty("missing", true);
      return;
    // Unreadable leaves the "missing" property as it was, like none does.
    case Change::unreadable:
      say(tr("%1 %2; still showing what was read before.")
              .arg(path_text(), QString::fromStdString(refresh.reason)));
      return;
  }
  status_->setProperty("missing", false);
}

// The folder comes from the configured own log path, not path_, so the list stays the same while a
// rotated copy is shown. With no separator, find_last_of gives npos and substr keeps the whole
// path.
void LogWindow::list_logs() {
  const std::string own = config_.get_log_path(log_name_);
  const std::string folder = own.substr(0, own.find_last_of("/\\"));
  chooser_->clear();
  for (const logs::LogChoice& choice : logs::logs_in_folder(folder, log_name_)) {
    chooser_->addItem(QString::fromStdString(choice.name), QString::fromStdString(choice.path));
    if (choice.path == path_) chooser_->setCurrentIndex(chooser_->count() - 1);
  }
}

// An entry with no path, or the log already shown, does nothing.
void LogWindow::choose(int index) {
  const std::string path = chooser_->itemData(index).toString().toStdString();
  if (path.empty() || path == path_) return;
  path_ = path;
  // The first entry is taken as the own log. Any other entry gets its name in the title and turns
  // Follow off, which also stops the poll timer.
  const bool own = index == 0;
  master_->setWindowTitle(
      own ? log_window_title(log_name_)
          : tr("%1: %2").arg(log_window_title(log_name_), chooser_->itemText(index)));
  if (!own) follow_->setChecked(false);
  // Opened as a first open, so a failure clears the view rather than keeping the previous file's
  // lines.
  open_log(true);
  if (filter_->isVisible()) filter_->apply();
}

void LogWindow::reload() {
  list_logs();
  if (log_->log() == nullptr) {
    open_log(false);
    return;
  }
  // Passing false makes a rotation read as "rotated or replaced" rather than "following".
  look(false);
}

void LogWindow::poll() {
  if (log_->log() == nullptr) {
    // A log that was not there may appear.
    if (platform::path_state(path_).problem == platform::FileProblem::none) open_log(false);
    return;
  }
  look(true);
}

void LogWindow::set_poll_interval(int milliseconds) { poll_->setInterval(milliseconds); }

GoToDialog* LogWindow::go_to_dialog() const { return go_to_; }

void LogWindow::open_go_to() {
  // go_to_ is a QPointer, so a destroyed dialog reads as null and a new one is built.
  GoToDialog* dialog = go_to_;
  if (dialog == nullptr) {
    // Kept for the next Ctrl+G, with what was typed last.
    dialog = new GoToDialog(master_, [this](const QString& text) { return go_to(text); });
    go_to_ = dialog;
  }
  // Selecting the previous text lets new typing replace it.
  dialog->field()->selectAll();
  dialog->open();
  dialog->field()->setFocus(Qt::ShortcutFocusReason);
}

QString LogWindow::go_to(const QString& text) {
  logs::LogFile* log = log_->log();
  if (log == nullptr) return tr("No log is shown.");
  const logs::ParsedGoTo parsed = logs::parse_go_to(text.toStdString());
  if (!parsed.target) return QString::fromStdString(parsed.error);
  const QLocale locale = QLocale::system();
  if (parsed.target->kind == logs::GoToTarget::Kind::line) {
    // Beyond the lines counted the number is estimated, as the scroll bar's is.
    const auto wanted = static_cast<double>(parsed.target->line - 1);
    const std::uint64_t start = log->line_at_number(wanted);
    log_->show_line(start);
    // Tells whether the line lies within the part already counted, which picks between the exact
    // and the estimated wording.
    const bool exact = log->counted(start);
    say((exact ? tr("Line %1.") : tr("About line %1 (the lines are still being counted)."))
            .arg(locale.toString(std::llround(log->line_number(start)) + 1)));
    return {};
  }
  const auto start = logs::find_time(*log, *parsed.target);
  // find_time gives nothing when no line carries a date and time, and the dialog shows the
  // returned text.
  if (!start) return tr("No line of this log starts with a date and a time.");
  log_->show_line(*start);
  say(tr("The first line from %1: line %2.")
          .arg(text.trimmed(), locale.toString(std::llround(log->line_number(*start)) + 1)));
  return {};
}

void LogWindow::configure_window_() {
  const QScreen* screen = master_->screen();
  const QSize size = screen->size();
  // 75% by 85% of the screen: a 1920×1080 screen gives 1440×918.
  master_->resize(static_cast<int>(size.width() * 0.75), static_cast<int>(size.height() * 0.85));
  master_->setWindowTitle(log_window_title(log_name_));
  if (const QString icon = program_icon_path(); !icon.isEmpty())
    master_->setWindowIcon(QIcon(icon));
}

}  // namespace vyn::app
