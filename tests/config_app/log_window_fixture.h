#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPointer>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "logs/indexer.h"
#include "service/config.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vyn::app::test {

// Opens logs in windows as the service panel does: a new top-level window, filled at once.
class LogWindowTest : public testing::Test {
 protected:
  LogWindow* open(const std::string& name = "agent") {
    auto* top = new QWidget(nullptr, Qt::Window);
    auto* window = new LogWindow(top, config_, name);
    top->show();
    QApplication::processEvents();
    return window;
  }
  void TearDown() override {
    logs::Indexer::hold_workers(false);
    // Windows of their own that belong to another (a dialog, a list's popup) go with it.
    std::vector<QPointer<QWidget>> tops;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->parentWidget() == nullptr) tops.emplace_back(top);
    }
    for (const QPointer<QWidget>& top : tops) delete top.data();
  }
  void append(std::string_view bytes, const char* name = "agent.log") {
    std::ofstream(dir_.file(name), std::ios::binary | std::ios::app) << bytes;
  }

  // Large logs are counted on a worker, which a sanitizer build makes slow.
  template <typename Predicate>
  static bool wait_until(Predicate done) {
    return vyn::test::wait_until(done, std::chrono::seconds(30));
  }
  // Waits until the worker has counted every line, and the view has taken that in.
  static bool wait_counted(LogView* view) {
    const bool counted = wait_until([view] {
      const auto numbers = view->log()->index_numbers();
      return numbers.complete() && !numbers.has_tail();
    });
    view->refresh_bars();
    return counted;
  }

  vyn::test::TempDir dir_;
  service::Config config_{service::ConfigLocation::for_file(dir_.file("config.ini"))};
};

// Lines "2026-12-15 04:48:21,123 INFO line N xxx..." of `length` bytes, CR LF each.
inline std::string numbered_lines(int count, std::size_t length, int first = 0) {
  std::string log;
  for (int i = first; i < first + count; ++i) {
    std::string line = "2026-12-15 04:48:21,123 INFO line " + std::to_string(i) + " ";
    line.resize(length, 'x');
    log += line + "\r\n";
  }
  return log;
}

// The text of the line at `start` as shown (UTF-8).
inline std::string text_at(const LogView* view, std::uint64_t start) {
  return view->log()->decoder().to_utf8(view->line(start)->view());
}

// The lines in sight, top to bottom.
inline std::vector<std::string> visible_texts(LogView* view) {
  const int rows = (view->viewport()->height() - 2 * LogView::margin) /
                   static_cast<int>(std::ceil(QFontMetricsF(view->font()).lineSpacing()));
  std::vector<std::string> texts;
  std::uint64_t start = view->first_visible_line();
  for (int row = 0; row < rows; ++row) {
    texts.push_back(text_at(view, start));
    const auto next = view->log()->next_line(start);
    if (!next) break;
    start = *next;
  }
  return texts;
}

}  // namespace vyn::app::test
