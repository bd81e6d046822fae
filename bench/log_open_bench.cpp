// Opens generated logs in the log window (offscreen) and prints, beside each log's size: the
// time until its end is drawn, the peak memory the open and the counting of its lines took, the
// longest stall of the GUI thread while the lines were counted (a 1 ms timer that must keep
// firing), and the time the counting took; then a search over the largest log, a followed log's
// figures, a view over a 20 MB single-line log and the open of a 2 GB line of NUL bytes; over the
// 1 GB log also a regular expression search, the search for the next warning (F8) and go to a
// time.
//
//   log_open_bench [--big]     the 113.9 MB log and a 1 GB log (with --big also 10 GB)
//
// The logs are generated once into ~/.cache/vyn-log-bench (VYN_LOG_BENCH_DIR), never into the
// checkout, and kept for later runs. Each log is measured in a process of its own, so that
// one's peak memory does not hide the next one's.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "config_app/log_view.h"
#include "config_app/regex_matcher.h"
#include "config_app/window_log.h"
#include "logs/go_to.h"
#include "logs/log_level.h"
#include "logs/log_search.h"
#include "service/config.h"

namespace {

namespace fs = std::filesystem;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}

// Processor time of the calling thread: what the GUI thread did, whatever else ran meanwhile.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double seconds_since(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

fs::path bench_folder() {
  if (const char* dir = std::getenv("VYN_LOG_BENCH_DIR")) return dir;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/tmp") / ".cache" / "vyn-log-bench";
}

// Lines like the agent's, "FIRSTWORD" once at the very start; written in pieces so that making
// the file costs no memory. A log of the wanted size is kept for the next run.
fs::path make_log(const std::string& name, std::uint64_t lines) {
  const fs::path path = bench_folder() / name / "agent.log";
  const fs::path done = path.string() + ".complete";
  if (fs::exists(done)) return path;
  fs::create_directories(path.parent_path());
  std::fprintf(stderr, "generating %s (%llu lines)...\n", path.c_str(),
               static_cast<unsigned long long>(lines));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk = "FIRSTWORD ";
  for (std::uint64_t i = 0; i < lines; ++i) {
    chunk += "2026-12-15 04:48:21,123 INFO  [agent.sync] batch " + std::to_string(i) +
             " uploaded: 250 rows to agent.vynmark.com:9852, took 85 ms\r\n";
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  out.close();
  std::ofstream(done) << "done\n";
  return path;
}

// Random bytes, as a log overwritten by junk can hold: lines of every length, few of them text.
fs::path make_junk(std::uint64_t bytes) {
  const fs::path path = bench_folder() / "junk" / "agent.log";
  const fs::path done = path.string() + ".complete";
  if (fs::exists(done)) return path;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(42);
  std::string chunk(1 << 20, '\0');
  for (std::uint64_t written = 0; written < bytes; written += chunk.size()) {
    for (std::size_t i = 0; i < chunk.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(chunk.data() + i, &word, 8);
    }
    out << chunk;
  }
  out.close();
  std::ofstream(done) << "done\n";
  return path;
}

// Handles events until `done` holds.
template <typename Predicate>
void run_until(Predicate done) {
  while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop for a while, waiting as the program does (not spinning).
void run_for(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// One log, in this process: open until the end is drawn, then count the rest with the GUI's
// longest stall, then (for the search) find the first word from the end.
int measure_open(const fs::path& log, bool search) {
  const double file_mb = static_cast<double>(fs::file_size(log)) / 1e6;
  vyn::service::Config config(
      vyn::service::ConfigLocation::for_file((log.parent_path() / "config.ini").string()));
  {
    // The main window has drawn text before a log is opened: the fonts are loaded.
    vyn::app::LogView warm;
    warm.show();
    warm.viewport()->repaint();
  }
  const double rss_before = peak_rss_mb();
  QElapsedTimer timer;
  timer.start();
  const double open_cpu_before = thread_cpu_ms();
  auto* top = new QWidget(nullptr, Qt::Window);
  auto* window = new vyn::app::LogWindow(top, config, "agent");
  top->show();
  window->view()->viewport()->repaint();
  QApplication::processEvents();
  const double to_end = seconds_since(timer);
  const double open_cpu = thread_cpu_ms() - open_cpu_before;
  vyn::app::LogView* view = window->view();

  // The GUI thread while the rest is counted: a 1 ms timer notes the longest gap between ticks,
  // and the most processor time the thread itself spent between two ticks (the gap also holds
  // the time other processes of a busy machine had the processor).
  QElapsedTimer since_tick;
  since_tick.start();
  double longest_stall = 0;
  double longest_work = 0;
  double cpu_at_tick = thread_cpu_ms();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_stall = std::max(longest_stall, static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
    since_tick.restart();
    const double cpu = thread_cpu_ms();
    longest_work = std::max(longest_work, cpu - cpu_at_tick);
    cpu_at_tick = cpu;
  });
  ticker.start(1);
  run_until([&] {
    const auto numbers = view->log()->index_numbers();
    return numbers.complete() && !numbers.has_tail();
  });
  ticker.stop();
  const double counted = seconds_since(timer);
  view->refresh_bars();
  const double grown = peak_rss_mb() - rss_before;
  std::printf(
      "| %.1f MB | %.0f ms (on the processor %.0f ms) | %.1f MB (%.0f MB allowed) | %.1f ms (its "
      "own work %.1f ms) | "
      "%.2f s (%.0f MB/s) | %.0f |\n",
      file_mb, to_end * 1e3, open_cpu, grown, 64 + 0.002 * file_mb, longest_stall, longest_work,
      counted, file_mb / counted, view->log()->line_count());

  if (search) {
    const vyn::logs::LogFile& file = *view->log();
    const vyn::logs::SearchScope scope{file.file().get(), file.begin(), file.size()};
    const vyn::logs::Pattern word("firstword", false, file.encoding());
    // Backward from the end: every byte is read from the file and looked at.
    for (int round = 0; round < 3; ++round) {
      timer.restart();
      const double cpu_before = thread_cpu_ms();
      const auto found = vyn::logs::find_around(scope, word, file.size(), true);
      const double took = seconds_since(timer);
      const double cpu = (thread_cpu_ms() - cpu_before) / 1e3;
      std::printf(
          "search of a word at the very start, backward from the end of %.1f MB: %.3f s "
          "(%.0f MB/s; on the processor %.3f s, %.0f MB/s), found at %lld\n",
          file_mb, took, file_mb / took, cpu, file_mb / cpu,
          found ? static_cast<long long>(found->match.offset) : -1LL);
    }
    // The same with a regular expression: each line decoded and matched.
    const auto regex =
        vyn::app::RegexMatcher::make(QStringLiteral("first\\w+"), false, file.encoding().encoding);
    timer.restart();
    double cpu_before = thread_cpu_ms();
    const auto by_regex =
        vyn::logs::find_around(scope, file.encoding(), *regex.matcher, file.size(), true);
    double took = seconds_since(timer);
    double cpu = (thread_cpu_ms() - cpu_before) / 1e3;
    std::printf(
        "regular expression first\\w+, backward from the end of %.1f MB: %.3f s (%.0f MB/s; on "
        "the processor %.3f s, %.0f MB/s), found at %lld\n",
        file_mb, took, file_mb / took, cpu, file_mb / cpu,
        by_regex ? static_cast<long long>(by_regex->match.offset) : -1LL);
    // F8 from the first line: no line of the log is a warning, so every line's header is read.
    timer.restart();
    cpu_before = thread_cpu_ms();
    const auto graver = vyn::logs::find_level_line(scope, file.encoding(), file.begin(), false,
                                                   vyn::logs::Level::warning);
    took = seconds_since(timer);
    cpu = (thread_cpu_ms() - cpu_before) / 1e3;
    std::printf(
        "next warning or error (none) from the start of %.1f MB: %.3f s (%.0f MB/s; on the "
        "processor %.3f s), found: %s\n",
        file_mb, took, file_mb / took, cpu, graver ? "yes" : "no");
    // Go to a time: every line has the same one, so the halving runs its whole way.
    vyn::logs::LogFile& shown = *view->log();
    for (const char* when : {"2026-12-15 04:48:21", "2026-12-15 04:49"}) {
      timer.restart();
      const auto at = vyn::logs::find_time(shown, *vyn::logs::parse_go_to(when).target);
      std::printf("go to %s in %.1f MB: %.2f ms, line at %lld\n", when, file_mb,
                  seconds_since(timer) * 1e3, at ? static_cast<long long>(*at) : -1LL);
    }
  }

  delete top;
  return 0;
}

// A followed log of 10,000 lines: the time until an appended line is drawn, and the processor
// time of the window while nothing is written.
int measure_follow() {
  const fs::path log = bench_folder() / "follow" / "agent.log";
  fs::create_directories(log.parent_path());
  {
    std::ofstream out(log, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 10'000; ++i) out << "2026-12-15 04:48:21,123 INFO line " << i << "\r\n";
  }
  vyn::service::Config config(
      vyn::service::ConfigLocation::for_file((log.parent_path() / "config.ini").string()));
  auto* top = new QWidget(nullptr, Qt::Window);
  auto* window = new vyn::app::LogWindow(top, config, "agent");
  top->show();
  vyn::app::LogView* view = window->view();
  QElapsedTimer timer;
  window->follow_box()->setChecked(true);
  // An appended line: the time until it is drawn, with the window's own poll.
  double worst = 0;
  for (int round = 0; round < 5; ++round) {
    QApplication::processEvents();
    std::ofstream(log, std::ios::binary | std::ios::app) << "appended " << round << "\r\n";
    timer.restart();
    const std::uint64_t size = fs::file_size(log);
    run_until([&] { return view->log()->size() == size && view->is_at_end(); });
    view->viewport()->repaint();
    worst = std::max(worst, seconds_since(timer));
    run_for(300);
  }
  std::printf("follow: an appended line drawn within %.0f ms at worst (5 lines)\n", worst * 1e3);
  // Idle: nothing changes; the window polls twice a second.
  const double cpu_before = cpu_seconds();
  timer.restart();
  run_for(20'000);
  const double idle = (cpu_seconds() - cpu_before) / seconds_since(timer);
  std::printf("follow: processor time of an idle followed window over 20 s: %.3f %%\n", idle * 100);
  delete top;
  return 0;
}

void press(QWidget* widget, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Times of repaints and key presses on a view over one line of 20 MB that is not plain ASCII
// (so that its positions are measured, not multiplied).
int giant_line() {
  const fs::path path = bench_folder() / "giant" / "agent.log";
  fs::create_directories(path.parent_path());
  std::string line(20u << 20, 'g');
  for (std::size_t at = 1000; at < line.size(); at += 1u << 20) line.replace(at, 2, "\xC3\xA9");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << line;
  vyn::app::LogView view;
  view.resize(1440, 900);
  QElapsedTimer timer;
  timer.start();
  const double cpu_before = thread_cpu_ms();
  view.set_log(vyn::logs::LogFile::open(path.string(), view.measure_factory()).log);
  view.show();
  QApplication::processEvents();
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
  view.viewport()->repaint();
  const double first = seconds_since(timer);
  const double first_cpu = thread_cpu_ms() - cpu_before;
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
  std::printf(
      "20 MB single line: open and first paint in its middle %.1f ms (on the processor "
      "%.1f ms; the line is measured once), key and repaint %.2f ms on average, %.2f ms at "
      "worst, End and repaint %.2f ms\n",
      first * 1e3, first_cpu, total / rounds * 1e3, worst * 1e3, end * 1e3);
  return 0;
}

// A 2 GB log of NUL bytes without a line break (sparse), as a crash can leave: the window's
// open until its end is drawn, and the memory it took.
int nul_line() {
  const fs::path path = bench_folder() / "nul" / "agent.log";
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "2026-12-15 04:48:21,123 INFO x\n";
  fs::resize_file(path, std::uint64_t{2} << 30);
  vyn::service::Config config(
      vyn::service::ConfigLocation::for_file((path.parent_path() / "config.ini").string()));
  const double rss_before = peak_rss_mb();
  QElapsedTimer timer;
  timer.start();
  auto* top = new QWidget(nullptr, Qt::Window);
  auto* window = new vyn::app::LogWindow(top, config, "agent");
  top->show();
  window->view()->viewport()->repaint();
  QApplication::processEvents();
  const double to_end = seconds_since(timer);
  std::printf(
      "2 GB line of NUL bytes: end drawn in %.0f ms, peak memory growth %.1f MB (%.0f MB "
      "allowed)\n",
      to_end * 1e3, peak_rss_mb() - rss_before, 64 + 0.002 * 2147.5);
  delete top;
  fs::remove(path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--one") {
    QApplication app(argc, argv);
    return measure_open(args[1], args.size() > 2 && args[2] == "search");
  }
  if (!args.empty() && args[0] == "--follow") {
    QApplication app(argc, argv);
    return measure_follow();
  }
  if (!args.empty() && args[0] == "--nul") {
    QApplication app(argc, argv);
    return nul_line();
  }
  if (!args.empty() && args[0] == "--giant") {
    QApplication app(argc, argv);
    return giant_line();
  }
  const bool big = std::find(args.begin(), args.end(), "--big") != args.end();
  struct Log {
    std::string name;
    std::uint64_t lines;
    const char* extra;
  };
  std::vector<Log> logs{{"114MB", 1'000'000, ""}, {"1GB", 8'800'000, "search"}};
  if (big) logs.push_back({"10GB", 88'000'000, ""});
  std::vector<fs::path> paths;
  for (const Log& log : logs) paths.push_back(make_log(log.name, log.lines));
  logs.push_back({"junk", 0, ""});
  paths.push_back(make_junk(std::uint64_t{200} << 20));
  std::printf(
      "| log | end drawn | peak memory growth | longest GUI stall while counting | "
      "all lines counted | lines |\n|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  const std::string self = fs::canonical("/proc/self/exe").string();
  int failed = 0;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    const std::string command = "'" + self + "' --one '" + paths[i].string() + "' " + logs[i].extra;
    failed += std::system(command.c_str()) != 0;
  }
  failed += std::system(("'" + self + "' --follow").c_str()) != 0;
  failed += std::system(("'" + self + "' --giant").c_str()) != 0;
  failed += std::system(("'" + self + "' --nul").c_str()) != 0;
  return failed == 0 ? 0 : 1;
}
