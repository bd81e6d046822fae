#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "logs/char_decoder.h"
#include "logs/encoding.h"
#include "logs/line_breaks.h"
#include "logs/line_geometry.h"
#include "logs/line_index.h"
#include "logs/line_walker.h"
#include "logs/pattern.h"

namespace vyn::platform {
class ReadOnlyFile;
}

namespace vyn::logs {

// Makes the font's measure for the thread that calls it (a font is measured on one thread).
using MeasureFactory = std::function<Advances::Measure()>;

// Counts a log's lines into its LineIndex and measures the widest: the tail at once on the
// calling thread, the rest on a worker of its own, which then waits for the log to grow
// (set_size) and counts what was added. Nothing runs while there is nothing to count.
class Indexer {
 public:
  Indexer(std::shared_ptr<const platform::ReadOnlyFile> file, DetectedEncoding encoding,
          std::shared_ptr<LineIndex> index, MeasureFactory measure);
  ~Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // Counts the last `bytes` of the log (whole blocks) on this thread, then starts the worker on
  // the rest.
  void start(std::uint64_t tail_bytes);
  // The log has grown to `size`: the worker counts the new part.
  void grow(std::uint64_t size);

  // For tests: while held, every worker waits before its next stretch, so that a view can be
  // looked at with its log counted only in part.
  static void hold_workers(bool hold);

 private:
  void run();
  // Counts the next stretch of a run (head or tail) up to `limit`; false when stopped.
  bool extend(LineWalker& walker, std::uint64_t end, std::uint64_t limit, bool head,
              const Advances* advances);
  // Measures the line that the head's last block leaves unfinished, up to its break.
  void finish_head_line(const LineIndex::Numbers& numbers, const Advances* advances);
  // Measures the tail that start() counted without measuring.
  void measure_tail(const Advances& advances);
  std::string_view read(std::uint64_t from, std::uint64_t to);
  // Marks the blocks of [from, to) that hold an error's header.
  void mark_errors(std::string_view data, std::uint64_t from, std::uint64_t to);

  std::shared_ptr<const platform::ReadOnlyFile> file_;
  DetectedEncoding encoding_;
  BreakFinder breaks_;
  CharDecoder decoder_;
  std::shared_ptr<LineIndex> index_;
  MeasureFactory measure_;
  LineWalker head_;
  LineWalker tail_;
  Pattern error_words_[2];
  bool joined_ = false;
  std::optional<LineWalker> unmeasured_tail_;  // where start()'s count began, until measured
  std::string buffer_;
  std::uint64_t buffer_base_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool more_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vyn::logs
