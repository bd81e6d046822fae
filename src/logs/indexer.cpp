/*
 * Counts a log's line breaks per block into a shared LineIndex and measures its widest line,
 * working from two ends. start() counts the tail on the calling thread, then a worker extends the
 * tail to the file's size, counts the head up to where the tail began, finishes the head's last
 * line and joins the two, after which the head walker carries on from the tail's and follows
 * growth. Each step reads one stretch into a single buffer, counts breaks per block, marks blocks
 * holding error headers and widens the index. The worker sleeps on wake_ until grow() or the
 * destructor sets more_.
 */
#include "logs/indexer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "logs/log_level.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {
namespace {

constexpr std::uint64_t block = LineIndex::block_size;
// Counted a megabyte at a time: the view sees progress and a stop takes effect within that.
constexpr std::uint64_t stretch = 16 * block;
// Bytes read around a stretch: a unit before, a character after.
constexpr std::uint64_t before = 2;
constexpr std::uint64_t after = 4;

std::uint64_t block_start(std::uint64_t offset) { return offset / block * block; }

// One gate, shared by every Indexer in the process, used by hold_workers().
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool held = false;
};

Gate& gate() {
  static Gate instance;
  return instance;
}

}  // namespace

void Indexer::hold_workers(bool hold) {
  Gate& g = gate();
  {
    const std::lock_guard lock(g.mutex);
    g.held = hold;
  }
  // Notified after the flag changes so held workers recheck it at once instead of at their next 20
  // ms poll.
  g.opened.notify_all();
}

Indexer::Indexer(std::shared_ptr<const platform::ReadOnlyFile> file, DetectedEncoding encoding,
                 std::shared_ptr<LineIndex> index, MeasureFactory measure)
    : file_(std::move(file)),
      encoding_(encoding),
      breaks_(encoding.encoding),
      decoder_(encoding.encoding),
      index_(std::move(index)),
      measure_(std::move(measure)),
      head_(breaks_, decoder_),
      tail_(breaks_, decoder_),
      error_words_{Pattern("ERROR", true, encoding), Pattern("CRITICAL", true, encoding)} {}

Indexer::~Indexer() {
  // stop_ is raised before more_, so the worker, woken from its wait, sees the stop and leaves its
  // loop before the join.
  stop_ = true;
  {
    const std::lock_guard lock(mutex_);
    more_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string_view Indexer::read(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t size = index_->numbers().size;
  // Example: from 65536 gives a buffer based at 65534; a failed read leaves the buffer empty, so
  // callers find got_to <= from and stop.
  buffer_base_ = from >= before ? from - before : 0;
  const std::uint64_t end = std::min(size, to + after);
  buffer_.resize(static_cast<std::size_t>(end - buffer_base_));
  try {
    buffer_.resize(file_->read_at(buffer_base_, buffer_));
  } catch (const platform::FileError&) {
    buffer_.clear();
  }
  return buffer_;
}

void Indexer::start(std::uint64_t tail_bytes) {
  const LineIndex::Numbers numbers = index_->numbers();
  const std::uint64_t tail_from =
      block_start(numbers.size > tail_bytes ? numbers.size - tail_bytes : 0);
  index_->start_tail(tail_from);
  const std::uint64_t walk_from = std::max(tail_from, numbers.begin);
  head_.start_at(numbers.begin, true);
  tail_.start_at(walk_from, walk_from == numbers.begin);
  // Counted at once, before the window shows; measured on the worker (measuring characters one by
  // one, as bytes that are not ASCII need, takes many times longer than counting).
  if (measure_) unmeasured_tail_ = tail_;
  while (index_->numbers().tail_end < numbers.size &&
         extend(tail_, index_->numbers().tail_end, numbers.size, false, nullptr)) {
  }
  more_ = true;
  thread_ = std::thread([this] { run(); });
}

void Indexer::grow(std::uint64_t size) {
  index_->set_size(size);
  {
    const std::lock_guard lock(mutex_);
    more_ = true;
  }
  wake_.notify_all();
}

bool Indexer::extend(LineWalker& walker, std::uint64_t end, std::uint64_t limit, bool head,
                     const Advances* advances) {
  // A last block cut by the end of the log is counted again whole.
  const std::uint64_t from = block_start(end);
  const std::uint64_t to = std::min(limit, block_start(from) + stretch);
  if (to <= from) return false;
  const std::string_view data = read(from, to);
  const std::uint64_t got_to = std::min(to, buffer_base_ + data.size());
  if (got_to <= from) return false;
  // One count per block touched: from 0 to a got_to of block + 1 spans two blocks, so two entries.
  std::vector<std::uint32_t> counts(
      static_cast<std::size_t>((got_to - 1) / block - from / block + 1));
  const auto count = [&](const Break& b) {
    ++counts[static_cast<std::size_t>(b.at / block - from / block)];
    return true;
  };
  // Breaks before where the walk goes on were walked before: counted again, not measured.
  const std::uint64_t walked = std::clamp(walker.position(), from, got_to);
  breaks_.each(data, buffer_base_, from, walked, count);
  walker.walk(data, buffer_base_, got_to, advances, count);
  mark_errors(data, from, got_to);
  if (head) {
    index_->add_head(from, got_to, counts);
  } else {
    index_->add_tail(from, got_to, counts);
  }
  index_->widen(walker.widest(got_to >= index_->numbers().size));
  return !stop_;
}

void Indexer::mark_errors(std::string_view data, std::uint64_t from, std::uint64_t to) {
  const std::uint64_t begin = index_->numbers().begin;
  for (const Pattern& word : error_words_) {
    std::uint64_t marked_to = from;  // one mark a block is enough
    word.each(data, buffer_base_, from, to, [&](std::uint64_t at, std::size_t) {
      // After a mark, later matches in the same block are skipped, because marked_to moves to the
      // next block's start.
      if (at < marked_to) return true;
      // The line's start: the last break within a header's reach before the word.
      const std::uint64_t reach =
          std::max({from, begin, at > header_bytes ? at - header_bytes : 0});
      // The log's begin is a line start with no break before it, so it stands when the search
      // reaches it; any break found replaces it, and with neither the match is skipped.
      std::optional<std::uint64_t> start = reach == begin ? std::optional(begin) : std::nullopt;
      breaks_.each(data, buffer_base_, reach, at, [&](const Break& b) {
        start = b.next;
        return true;
      });
      if (!start) return true;
      const auto level = header_level(
          decoder_, data.substr(static_cast<std::size_t>(*start - buffer_base_), header_bytes));
      if (level && *level >= Level::error) {
        index_->mark_error(*start);
        marked_to = (*start / block + 1) * block;
      }
      return true;
    });
  }
}

void Indexer::finish_head_line(const LineIndex::Numbers& numbers, const Advances* advances) {
  if (advances == nullptr) return;
  for (std::uint64_t from = numbers.tail_begin; from < numbers.tail_end && !stop_;) {
    const std::uint64_t to = std::min(numbers.tail_end, from + stretch);
    const std::string_view data = read(from, to);
    // The callback returns false for every break, counting nothing here since the tail already
    // counted these bytes; the loop ends when walk() returns false.
    if (!head_.walk(data, buffer_base_, to, advances, [](const Break&) { return false; })) break;
    from = to;
  }
  index_->widen(head_.widest(head_.position() >= numbers.size));
}

void Indexer::measure_tail(const Advances& advances) {
  LineWalker walker = *unmeasured_tail_;
  unmeasured_tail_.reset();
  const std::uint64_t end = tail_.position();
  for (std::uint64_t from = walker.position(); from < end && !stop_;) {
    const std::uint64_t to = std::min(end, block_start(from) + stretch);
    const std::string_view data = read(from, to);
    const std::uint64_t got_to = std::min(to, buffer_base_ + data.size());
    // A read that returns nothing leaves tail_ as start() left it, unmeasured.
    if (got_to <= from) return;
    walker.walk(data, buffer_base_, got_to, &advances, [](const Break&) { return true; });
    from = got_to;
  }
  if (walker.position() != end) return;
  // The walk goes on from here measured, with the line left open.
  tail_ = walker;
  index_->widen(tail_.widest(end >= index_->numbers().size));
}

void Indexer::run() {
  const std::unique_ptr<Advances> advances =
      measure_ ? std::make_unique<Advances>(measure_()) : nullptr;
  if (advances && unmeasured_tail_) measure_tail(*advances);
  while (!stop_) {
    {
      Gate& g = gate();
      std::unique_lock lock(g.mutex);
      // Woken now and then to see whether it was told to stop.
      while (g.held && !stop_) g.opened.wait_for(lock, std::chrono::milliseconds(20));
    }
    const LineIndex::Numbers numbers = index_->numbers();
    bool progressed = false;
    // Order of each round: the tail up to the file's size, then the head up to the tail's start,
    // then one join, then the joined head up to the size.
    if (!joined_ && numbers.tail_end < numbers.size) {
      progressed = extend(tail_, numbers.tail_end, numbers.size, false, advances.get());
    } else if (!joined_ && numbers.head_end < numbers.tail_begin) {
      progressed = extend(head_, numbers.head_end, numbers.tail_begin, true, advances.get());
    } else if (!joined_) {
      finish_head_line(numbers, advances.get());
      index_->join();
      // The tail's walk is where counting goes on.
      head_ = tail_;
      joined_ = true;
      progressed = true;
    } else if (numbers.head_end < numbers.size) {
      progressed = extend(head_, numbers.head_end, numbers.size, true, advances.get());
    }
    if (progressed || stop_) continue;
    std::unique_lock lock(mutex_);
    // A more_ set since the last wait makes this return at once, so a grow() that came during a
    // stretch is not lost.
    wake_.wait(lock, [this] { return more_; });
    more_ = false;
  }
}

}  // namespace vyn::logs
