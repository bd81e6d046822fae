#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vyn::platform {
class ReadOnlyFile;
}

namespace vyn::logs {

// One block of a log as read: the block's bytes with a few bytes of each neighbour around
// them, so that a line break or a character split across two blocks reads alike from either.
struct Block {
  std::uint64_t base;  // file offset of bytes[0]
  std::string bytes;
  std::string_view view() const { return bytes; }
};

// The blocks of a log read last, read again from the file when asked for after they have gone:
// the memory a log costs does not grow with its size. One thread only.
class BlockCache {
 public:
  static constexpr std::size_t margin = 4;

  BlockCache(std::shared_ptr<const platform::ReadOnlyFile> file, std::uint64_t block_size,
             std::size_t capacity_blocks);

  // Block k, cut at `size` (the log's size as shown). A read error gives what was read.
  std::shared_ptr<const Block> get(std::uint64_t block, std::uint64_t size);
  // Forgets the blocks that hold bytes at or after `offset` (the log grew past it).
  void forget_from(std::uint64_t offset);
  void clear();

 private:
  using Entry = std::pair<std::uint64_t, std::shared_ptr<const Block>>;
  std::shared_ptr<const platform::ReadOnlyFile> file_;
  std::uint64_t block_size_;
  std::size_t capacity_;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> blocks_;
};

// Reads [from, to) of a file, cut short at its end or a read error.
std::string read_range(const platform::ReadOnlyFile& file, std::uint64_t from, std::uint64_t to);

}  // namespace vyn::logs
