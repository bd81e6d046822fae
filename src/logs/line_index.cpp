/*
 * Keeps per-block break counts for two runs of a log as cumulative vectors, where entry i of head_
 * or tail_ is the run's breaks before its i-th block. A worker adds counted blocks to either run,
 * starts the tail and later joins it onto the head. Readers take a Numbers snapshot, which
 * estimates the uncounted gap and the part past both runs from the density of what was counted,
 * and they look up blocks by break number. It also keeps each block's first error line and the
 * widest line, with every method under one mutex.
 */
#include "logs/line_index.h"

#include <algorithm>

namespace vyn::logs {

LineIndex::LineIndex(std::uint64_t begin, std::uint64_t size)
    : begin_(begin), size_(size), head_end_(begin), tail_begin_(size), tail_end_(size) {}

double LineIndex::Numbers::density() const {
  const std::uint64_t counted = (head_end - begin) + (has_tail() ? tail_end - tail_begin : 0);
  // Before anything is counted: lines of a typical log's length.
  if (counted < 4096) return 1.0 / 100;
  // E.g. 1,000,000 bytes counted holding 12,500 breaks gives 0.0125, one line per 80 bytes.
  return static_cast<double>(head_breaks + (has_tail() ? tail_breaks : 0)) /
         static_cast<double>(counted);
}

double LineIndex::Numbers::progress() const {
  const std::uint64_t whole = size - begin;
  // A log with nothing past `begin`, or one counted to its end, is done.
  if (whole == 0 || complete()) return 1;
  const std::uint64_t counted = (head_end - begin) + (has_tail() ? tail_end - tail_begin : 0);
  return static_cast<double>(counted) / static_cast<double>(whole);
}

LineIndex::Numbers LineIndex::numbers() const {
  const std::lock_guard lock(mutex_);
  return {begin_, size_, head_end_, head_.back(), tail_begin_, tail_end_, tail_.back(), widest_};
}

void LineIndex::set_size(std::uint64_t size) {
  const std::lock_guard lock(mutex_);
  size_ = size;
}

void LineIndex::add(std::vector<std::uint64_t>& cumulative, std::uint64_t first_block,
                    std::uint64_t& end, std::uint64_t from, std::uint64_t to,
                    const std::vector<std::uint32_t>& counts) {
  // A last block that the end of the log had cut is counted again whole.
  const std::uint64_t whole_blocks = (from / block_size) - first_block;
  // Entries from the block holding `from` onward are dropped before counts are appended: e.g.
  // head_ {0, 5, 9, 12}, whose third block was cut, re-added from 2 × 64 KiB becomes {0, 5, 9} and
  // then grows from 9.
  cumulative.resize(static_cast<std::size_t>(whole_blocks) + 1);
  for (const std::uint32_t count : counts) cumulative.push_back(cumulative.back() + count);
  end = to;
}

void LineIndex::add_head(std::uint64_t from, std::uint64_t to,
                         const std::vector<std::uint32_t>& counts) {
  const std::lock_guard lock(mutex_);
  add(head_, 0, head_end_, from, to, counts);
}

void LineIndex::add_tail(std::uint64_t from, std::uint64_t to,
                         const std::vector<std::uint32_t>& counts) {
  const std::lock_guard lock(mutex_);
  add(tail_, tail_begin_ / block_size, tail_end_, from, to, counts);
}

void LineIndex::start_tail(std::uint64_t block_start) {
  const std::lock_guard lock(mutex_);
  tail_ = {0};
  tail_begin_ = tail_end_ = block_start;
}

void LineIndex::join() {
  const std::lock_guard lock(mutex_);
  const std::uint64_t before = head_.back();
  // Tail entries count from the tail's start, so the head's total is added; tail_[0], which stays
  // 0, is skipped.
  for (std::size_t i = 1; i < tail_.size(); ++i) head_.push_back(before + tail_[i]);
  head_end_ = tail_end_;
  tail_ = {0};
  // An empty tail at its own end makes has_tail() false.
  tail_begin_ = tail_end_;
}

void LineIndex::mark_error(std::uint64_t start) {
  const std::lock_guard lock(mutex_);
  const auto k = static_cast<std::size_t>(start / block_size);
  const auto offset = static_cast<std::uint32_t>(start % block_size);
  if (errors_.size() <= k) errors_.resize(k + 1, no_error);
  errors_[k] = std::min(errors_[k], offset);
}

std::vector<std::uint64_t> LineIndex::error_lines() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> starts;
  for (std::size_t k = 0; k < errors_.size(); ++k) {
    if (errors_[k] != no_error) starts.push_back(std::uint64_t{k} * block_size + errors_[k]);
  }
  return starts;
}

void LineIndex::widen(double width) {
  const std::lock_guard lock(mutex_);
  widest_ = std::max(widest_, width);
}

std::optional<std::uint64_t> LineIndex::head_breaks_before(std::size_t block) const {
  const std::lock_guard lock(mutex_);
  // Entry head_.size() - 1 marks the run's end, so the block just past the head is answered too.
  if (block >= head_.size()) return std::nullopt;
  return head_[block];
}

std::optional<std::uint64_t> LineIndex::tail_breaks_before(std::size_t block) const {
  const std::lock_guard lock(mutex_);
  const std::size_t first = static_cast<std::size_t>(tail_begin_ / block_size);
  if (block < first || block - first >= tail_.size()) return std::nullopt;
  return tail_[block - first];
}

std::pair<std::size_t, std::uint64_t> LineIndex::block_of(
    const std::vector<std::uint64_t>& cumulative, std::uint64_t n) {
  // The last block whose breaks before it are fewer than n.
  const auto after = std::lower_bound(cumulative.begin(), cumulative.end(), n);
  // n must be at least 1, so `after` is never the first entry, which is 0. E.g. head_ {0, 3, 3, 7}
  // and n = 5: lower_bound stops at 7, the index is 2 with 3 breaks before it, so break 5 is that
  // block's second.
  const auto index = static_cast<std::size_t>(after - cumulative.begin()) - 1;
  return {index, cumulative[index]};
}

std::pair<std::size_t, std::uint64_t> LineIndex::head_block_of(std::uint64_t n) const {
  const std::lock_guard lock(mutex_);
  return block_of(head_, n);
}

std::pair<std::size_t, std::uint64_t> LineIndex::tail_block_of(std::uint64_t n) const {
  const std::lock_guard lock(mutex_);
  const auto [index, before] = block_of(tail_, n);
  return {index + static_cast<std::size_t>(tail_begin_ / block_size), before};
}

bool LineIndex::known_empty(std::size_t block) const {
  const std::lock_guard lock(mutex_);
  // Only a block counted whole: the last one of a run may have been cut by the log's end.
  const std::uint64_t block_end = (block + 1) * block_size;
  // Equal counts before and after the block mean it holds no break.
  if (block + 1 < head_.size() && block_end <= head_end_) return head_[block + 1] == head_[block];
  const std::size_t first = static_cast<std::size_t>(tail_begin_ / block_size);
  if (block >= first && block - first + 1 < tail_.size() && block_end <= tail_end_) {
    return tail_[block - first + 1] == tail_[block - first];
  }
  return false;
}

}  // namespace vyn::logs
