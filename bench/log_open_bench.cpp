// Opens a generated log of about 115 MB and one million lines in the log window (offscreen) and
// prints the wall time until its end is drawn and the memory it took; then the time to find a
// word that occurs once, at the very start, searched from the end (the whole log scanned), and
// the time a view over a 20 MB single-line log takes to repaint and to answer a key.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config_app/log_view.h"
#include "config_app/window_log.h"
#include "logs/log_search.h"
#include "service/config.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Written in pieces, so that making the file does not count towards the memory figure.
void write_log(const std::filesystem::path& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk = "FIRSTWORD ";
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

void press(QWidget* widget, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

double seconds_since(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Times of repaints and key presses on a view over one line of 20 MB that is not plain ASCII
// (so that its positions are measured, not multiplied).
void giant_line() {
  std::string line(20u << 20, 'g');
  for (std::size_t at = 1000; at < line.size(); at += 1u << 20) line.replace(at, 2, "\xC3\xA9");
  vyn::app::LogView view;
  view.resize(1440, 900);
  QElapsedTimer timer;
  timer.start();
  view.set_text(vyn::logs::LogText(line));
  view.show();
  QApplication::processEvents();
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
  view.viewport()->repaint();
  const double first = seconds_since(timer);
  double worst = 0;
  double total = 0;
  constexpr int rounds = 50;
  for (int i = 0; i < rounds; ++i) {
    timer.restart();
    press(&view, i % 2 ? Qt::Key_Left : Qt::Key_Right);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + (i % 2 ? -40 : 40));
    view.viewport()->repaint();
    const double took = seconds_since(timer);
    worst = std::max(worst, took);
    total += took;
  }
  timer.restart();
  press(&view, Qt::Key_End);
  view.viewport()->repaint();
  const double end = seconds_since(timer);
  std::printf("20 MB single line: open and first paint in its middle %.1f ms (measures the line once), "
              "key and repaint %.2f ms on average, %.2f ms at worst, End and repaint %.2f ms\n",
              first * 1e3, total / rounds * 1e3, worst * 1e3, end * 1e3);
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
  const double cpu_before = cpu_seconds();
  QElapsedTimer timer;
  timer.start();
  auto* top = new QWidget(nullptr, Qt::Window);
  auto* window = new vyn::app::LogWindow(top, config, "agent");
  top->show();
  window->view()->viewport()->repaint();
  QApplication::processEvents();
  const double seconds = seconds_since(timer);
  const double cpu = cpu_seconds() - cpu_before;
  const long rss_after = peak_rss_kib();

  const double file_mb = static_cast<double>(size) / 1e6;
  const double grown_mb = static_cast<double>(rss_after - rss_before) * 1024.0 / 1e6;
  std::printf("log: %.1f MB, %zu lines\n", file_mb, window->view()->text().line_count());
  std::printf("open until the end is drawn: %.3f s\n", seconds);
  std::printf("processor time of that open: %.3f s\n", cpu);
  std::printf("peak memory growth: %.1f MB (%.2f x the file)\n", grown_mb, grown_mb / file_mb);
  std::printf("scrolled to line %d of %d, column %d\n", window->view()->verticalScrollBar()->value(),
              window->view()->verticalScrollBar()->maximum(),
              window->view()->horizontalScrollBar()->value());

  const std::string_view bytes = window->view()->text().bytes();
  for (const bool backward : {true, false}) {
    // Backward from the end, or forward from just after the word and round the end: either
    // way every byte is looked at.
    timer.restart();
    const auto found = vyn::logs::find_around(bytes, {"firstword", false},
                                              backward ? bytes.size() : 1, backward);
    const double find_seconds = seconds_since(timer);
    std::printf("find of a word at the start, %s: %.3f s (%.0f MB/s), found at %lld\n",
                backward ? "backward from the end" : "forward round the end", find_seconds,
                file_mb / find_seconds, found ? static_cast<long long>(found->offset) : -1LL);
  }
  delete top;
  std::filesystem::remove_all(folder);

  giant_line();
  return 0;
}
