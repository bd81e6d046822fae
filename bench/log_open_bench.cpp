// Opens a generated log of about 115 MB and one million lines in the log window (offscreen) and
// prints the wall time until its end is drawn and the memory it took.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "service/config.h"

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Written in pieces, so that making the file does not count towards the memory figure.
void write_log(const std::filesystem::path& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  for (int i = 0; i < lines; ++i) {
    chunk += "2026-12-15 04:48:21,123 INFO  [agent.sync] batch " + std::to_string(i) +
             " uploaded: 250 rows to agent.vynmark.com:9852, took 85 ms\r\n";
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto folder = std::filesystem::temp_directory_path() / "vyn-log-bench";
  std::filesystem::create_directories(folder);
  const auto log = folder / "agent.log";
  write_log(log, 1'000'000);
  const auto size = std::filesystem::file_size(log);

  vyn::service::Config config(vyn::service::ConfigLocation::for_file((folder / "config.ini").string()));
  const long rss_before = peak_rss_kib();
  QElapsedTimer timer;
  timer.start();
  auto* top = new QWidget(nullptr, Qt::Window);
  auto* window = new vyn::app::LogWindow(top, config, "agent");
  top->show();
  window->view()->viewport()->repaint();
  QApplication::processEvents();
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  const long rss_after = peak_rss_kib();

  const double file_mb = static_cast<double>(size) / 1e6;
  const double grown_mb = static_cast<double>(rss_after - rss_before) * 1024.0 / 1e6;
  std::printf("log: %.1f MB, %zu lines\n", file_mb, window->view()->text().line_count());
  std::printf("open until the end is drawn: %.3f s\n", seconds);
  std::printf("peak memory growth: %.1f MB (%.2f x the file)\n", grown_mb, grown_mb / file_mb);
  std::printf("scrolled to line %d of %d\n", window->view()->verticalScrollBar()->value(),
              window->view()->verticalScrollBar()->maximum());
  delete top;
  std::filesystem::remove_all(folder);
  return 0;
}
