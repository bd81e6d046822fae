#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

#include "logs/log_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

namespace vyn::service {
class Config;
}

namespace vyn::app {

class FindBar;
class GoToDialog;
class LogFilterBar;
class LogView;

// Fills a top-level window with one of the agent's logs ("agent" or "monitor"), shown from its
// end at once, whatever its size: the rest is counted behind it, with its progress on the line
// at the bottom. F5 (or the view's "Reload") reads what changed; "Follow" does so on its own and
// keeps the newest lines in sight. Ctrl+F finds, Ctrl+L filters, F8 and Shift+F8 go to the next
// and the previous warning or error, Ctrl+G to a line or a time. A log that cannot be shown, and
// what happened to a followed one (rotated, cut short, missing for a moment), is said on the
// line at the bottom, never in a message box. A chooser at the bottom shows the log's rotated
// copies and the configuration manager's own log instead. Closing the window destroys it.
class LogWindow : public QObject {
  Q_OBJECT

 public:
  LogWindow(QWidget* master, const service::Config& config, std::string log_name = "agent");

  QWidget* master() const { return master_; }
  LogView* view() const { return log_; }
  FindBar* find_bar() const { return find_; }
  LogFilterBar* filter_bar() const { return filter_; }
  QCheckBox* follow_box() const { return follow_; }
  QLabel* status_line() const { return status_; }
  QLabel* progress_line() const { return progress_; }
  QLabel* encoding_label() const { return encoding_; }
  QComboBox* chooser() const { return chooser_; }
  // The path of the log shown (or asked for).
  const std::string& path() const { return path_; }
  // Shows another log of the folder, as the chooser lists them.
  void choose(int index);
  // The Go To dialog while it is open (Ctrl+G), else null.
  GoToDialog* go_to_dialog() const;

  // Goes to a line number or a time as typed; what is wrong with it, or nothing.
  QString go_to(const QString& text);
  void open_go_to();

  // Reads what changed in the file (F5).
  void reload();
  // One look at the file while following (the follow timer's tick; tests call it themselves).
  void poll();
  // How often a followed log is looked at.
  void set_poll_interval(int milliseconds);

 private:
  void configure_window_();
  // Opens the log anew; false (and what was shown stays) when it cannot be opened.
  bool open_log(bool at_start);
  // Looks at the file and shows what changed.
  void look(bool following);
  void show_progress();
  void say(const QString& text);
  // Lists the logs of the folder again, keeping the one shown chosen.
  void list_logs();
  QString path_text() const;

  QPointer<QWidget> master_;
  const service::Config& config_;
  std::string log_name_;
  std::string path_;
  LogView* log_ = nullptr;
  FindBar* find_ = nullptr;
  LogFilterBar* filter_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* progress_ = nullptr;
  QLabel* encoding_ = nullptr;
  QCheckBox* follow_ = nullptr;
  QComboBox* chooser_ = nullptr;
  QTimer* counting_ = nullptr;
  QTimer* poll_ = nullptr;
  QPointer<GoToDialog> go_to_;
};

// "VYN Agent Log" for "agent": the name in title case.
QString log_window_title(const std::string& log_name);

}  // namespace vyn::app
