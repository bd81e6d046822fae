/*
 * Keeps the most recently read blocks of a log file in memory as a least-recently-used cache: a
 * list ordered by use holds the blocks, and a map from block number to list position finds them.
 * get reads a missing block, with margin bytes of its neighbours, through read_range; forget_from
 * and clear drop blocks so that they are read again.
 */
#include "logs/block_cache.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/read_only_file.h"

namespace vyn::logs {

std::string read_range(const platform::ReadOnlyFile& file, std::uint64_t from, std::uint64_t to) {
  // The buffer starts at the full length and is cut to what read_at answers, so a read past the
  // end gives the shorter tail.
  std::string bytes(static_cast<std::size_t>(to - from), '\0');
  try {
    bytes.resize(file.read_at(from, bytes));
  } catch (const platform::FileError&) {
    // What cannot be read shows as the end of the log; the window says so when it looks again.
    bytes.clear();
  }
  return bytes;
}

BlockCache::BlockCache(std::shared_ptr<const platform::ReadOnlyFile> file, std::uint64_t block_size,
                       std::size_t capacity_blocks)
    : file_(std::move(file)),
      block_size_(block_size),
      capacity_(std::max<std::size_t>(capacity_blocks, 4)) {}

std::shared_ptr<const Block> BlockCache::get(std::uint64_t block, std::uint64_t size) {
  if (const auto found = blocks_.find(block); found != blocks_.end()) {
    // A hit moves to the front in place; the map's iterator stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }
  const std::uint64_t start = block * block_size_;
  // With 64 KiB blocks, block 2 reads [131068, 196612), cut at size; a block at or past size reads
  // nothing.
  const std::uint64_t from = start >= margin ? start - margin : 0;
  const std::uint64_t to = std::min(size, start + block_size_ + margin);
  auto read = std::make_shared<Block>(
      Block{from, from < to ? read_range(*file_, from, to) : std::string()});
  order_.emplace_front(block, read);
  blocks_[block] = order_.begin();
  if (order_.size() > capacity_) {
    // The least recently used block is dropped; a caller still holding it keeps it alive.
    blocks_.erase(order_.back().first);
    order_.pop_back();
  }
  return read;
}

void BlockCache::forget_from(std::uint64_t offset) {
  for (auto it = order_.begin(); it != order_.end();) {
    const std::uint64_t end = it->second->base + it->second->bytes.size();
    // Also drops a block that ends up to margin bytes before offset: with offset 1000, a block
    // ending at 996 goes, and one ending at 995 stays.
    if (end + margin >= offset) {
      blocks_.erase(it->first);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
}

void BlockCache::clear() {
  order_.clear();
  blocks_.clear();
}

}  // namespace vyn::logs
