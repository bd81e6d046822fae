#include "config_app/window_log.h"

#include <QGridLayout>
#include <QIcon>
#include <QScreen>
#include <QShortcut>

#include "config_app/find_bar.h"
#include "config_app/log_view.h"
#include "config_app/window_placement.h"
#include "logs/log_text.h"
#include "service/config.h"

namespace vyn::app {

QString log_window_title(const std::string& log_name) {
  QString name = QString::fromStdString(log_name).toLower();
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return QStringLiteral("VYN %1 Log").arg(name);
}

LogWindow::LogWindow(QWidget* master, const service::Config& config, std::string log_name)
    : QObject(master), master_(master), config_(config), log_name_(std::move(log_name)) {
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

  const auto shortcut = [this](const QKeySequence& keys, auto action) {
    connect(new QShortcut(keys, master_), &QShortcut::activated, this, action);
  };
  shortcut(QKeySequence::Find, [this] { find_->open(); });
  shortcut(QKeySequence(Qt::Key_F3), [this] { find_->find_next(); });
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { find_->find_previous(); });
  shortcut(QKeySequence(Qt::Key_F5), [this] { reload(); });
  shortcut(QKeySequence::Close, [this] { master_->close(); });
  connect(log_, &LogView::find_requested, find_, &FindBar::open);
  connect(log_, &LogView::reload_requested, this, &LogWindow::reload);

  log_->set_text(logs::LogText::load(config_.get_log_path(log_name_)));
  log_->setFocus();
  // The close box destroys the window and this object with it.
  master_->setAttribute(Qt::WA_DeleteOnClose);
}

void LogWindow::reload() {
  // A match found in the old text would point into the new one.
  find_->cancel_search();
  log_->reload_text(logs::LogText::load(config_.get_log_path(log_name_)));
}

void LogWindow::configure_window_() {
  const QScreen* screen = master_->screen();
  const QSize size = screen->size();
  master_->resize(static_cast<int>(size.width() * 0.75), static_cast<int>(size.height() * 0.85));
  master_->setWindowTitle(log_window_title(log_name_));
  if (const QString icon = program_icon_path(); !icon.isEmpty()) master_->setWindowIcon(QIcon(icon));
}

}  // namespace vyn::app
