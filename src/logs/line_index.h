#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vyn::logs {

// A sparse index of a log's lines: how many line breaks each block of 64 KiB holds, which is
// enough to find any line in one block's scan, at 8 bytes a block (1.3 MB for 10 GB).
//
// It grows as two runs: the tail, counted first so that the newest lines have their numbers at
// once, and the head, counted from the start on a worker until it meets the tail. Between them
// the number of lines is estimated from the density seen so far. Written by the worker, read by
// the view: every call takes a lock.
class LineIndex {
 public:
  static constexpr std::uint64_t block_size = 64 * 1024;

  // `begin`: where the first line starts (after a byte-order mark); `size`: the log's size.
  LineIndex(std::uint64_t begin, std::uint64_t size);

  // A consistent copy of the counts.
  struct Numbers {
    std::uint64_t begin = 0;
    std::uint64_t size = 0;
    std::uint64_t head_end = 0;  // [begin, head_end) counted
    std::uint64_t head_breaks = 0;
    std::uint64_t tail_begin = 0;  // [tail_begin, tail_end) counted
    std::uint64_t tail_end = 0;
    std::uint64_t tail_breaks = 0;
    double widest = 0;  // the widest line measured so far

    bool complete() const { return head_end >= size; }
    // A tail run not yet joined to the head.
    bool has_tail() const { return tail_end > tail_begin; }
    // Line breaks a byte where nothing has been counted yet, from what has been.
    double density() const;
    // The uncounted gap between the runs and the uncounted part after both (a log that grew).
    std::uint64_t gap_bytes() const {
      return has_tail() && tail_begin > head_end ? tail_begin - head_end : 0;
    }
    std::uint64_t counted_end() const { return has_tail() ? tail_end : head_end; }
    double gap_breaks() const { return density() * static_cast<double>(gap_bytes()); }
    double beyond_breaks() const {
      return density() * static_cast<double>(size > counted_end() ? size - counted_end() : 0);
    }
    double total_breaks() const {
      return static_cast<double>(head_breaks) + gap_breaks() +
             static_cast<double>(has_tail() ? tail_breaks : 0) + beyond_breaks();
    }
    // Share of the log counted, 0 to 1.
    double progress() const;
  };
  Numbers numbers() const;

  void set_size(std::uint64_t size);
  // Adds whole blocks (the last may end at the size) at the end of a run; a run whose last
  // block was cut by the end of the log drops that block first when it is counted again.
  void add_head(std::uint64_t from, std::uint64_t to, const std::vector<std::uint32_t>& counts);
  void add_tail(std::uint64_t from, std::uint64_t to, const std::vector<std::uint32_t>& counts);
  // Starts the tail run at `block_start` (a multiple of the block size), empty.
  void start_tail(std::uint64_t block_start);
  // The head has reached the tail: the tail's counts join it.
  void join();
  void widen(double width);
  // The first line of an error (or worse) in its block starts at `start`; the lines marked so
  // far (one a block), in order.
  void mark_error(std::uint64_t start);
  std::vector<std::uint64_t> error_lines() const;

  // Line breaks before the start of block k, for a block in the head run (or at its end).
  std::optional<std::uint64_t> head_breaks_before(std::size_t block) const;
  // Line breaks between the tail's start and the start of block k, for a block in the tail run
  // (or at its end).
  std::optional<std::uint64_t> tail_breaks_before(std::size_t block) const;
  // The block of the head (or the tail) that holds break n (1-based) of the run, with the
  // breaks of the run before it.
  std::pair<std::size_t, std::uint64_t> head_block_of(std::uint64_t n) const;
  std::pair<std::size_t, std::uint64_t> tail_block_of(std::uint64_t n) const;
  // True when block k has been counted and holds no break.
  bool known_empty(std::size_t block) const;

 private:
  static std::pair<std::size_t, std::uint64_t> block_of(
      const std::vector<std::uint64_t>& cumulative, std::uint64_t n);
  void add(std::vector<std::uint64_t>& cumulative, std::uint64_t first_block, std::uint64_t& end,
           std::uint64_t from, std::uint64_t to, const std::vector<std::uint32_t>& counts);

  mutable std::mutex mutex_;
  std::uint64_t begin_;
  std::uint64_t size_;
  // Breaks before each block of a run, from the run's first block: one more entry than blocks.
  std::vector<std::uint64_t> head_{0};
  std::uint64_t head_end_;
  std::vector<std::uint64_t> tail_{0};
  std::uint64_t tail_begin_;
  std::uint64_t tail_end_;
  double widest_ = 0;
  // Each block's marked line, as an offset in the block (no_error where none).
  static constexpr std::uint32_t no_error = 0xFFFFFFFF;
  std::vector<std::uint32_t> errors_;
};

}  // namespace vyn::logs
