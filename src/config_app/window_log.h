#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>

namespace vyn::service {
class Config;
}

namespace vyn::app {

class FindBar;
class LogView;

// Fills a top-level window with one of the agent's logs ("agent" or "monitor"), read when the
// window opens and scrolled to its end, and again on F5 (or the view's "Reload"). Ctrl+F opens a
// find bar below the view. Closing the window destroys it.
class LogWindow : public QObject {
  Q_OBJECT

 public:
  LogWindow(QWidget* master, const service::Config& config, std::string log_name = "agent");

  QWidget* master() const { return master_; }
  LogView* view() const { return log_; }
  FindBar* find_bar() const { return find_; }
  // Reads the file again into the view.
  void reload();

 private:
  void configure_window_();

  QPointer<QWidget> master_;
  const service::Config& config_;
  std::string log_name_;
  LogView* log_ = nullptr;
  FindBar* find_ = nullptr;
};

// "VYN Agent Log" for "agent": the name in title case.
QString log_window_title(const std::string& log_name);

}  // namespace vyn::app
