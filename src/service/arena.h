#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vyn::service {

// Memory that a settings document's text and tables are carved from, all freed with the arena:
// whole texts handed over (a file's content, which the reader then edits in place), copies of
// small texts, and the arrays of the document's maps. Nothing in it moves, so views and
// pointers into it stay valid as long as the arena. Large blocks are backed by huge pages where
// the system has them: a large file's document then costs a few page faults, not thousands.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Keeps `text` and gives its bytes, which the caller may change but not resize.
  std::span<char> keep(std::string&& text);
  // A copy of `text` that lives as long as the arena.
  std::string_view copy(std::string_view text);
  // Uninitialised room for `bytes` bytes aligned to `alignment` (at most that of max_align_t).
  void* allocate(std::size_t bytes, std::size_t alignment);
  // Makes the next block hold at least `bytes`, for what is about to be allocated in bulk.
  void expect(std::size_t bytes) { next_block_size_ = std::max(next_block_size_, bytes); }

 private:
  struct BlockDeleter {
    std::size_t alignment;
    void operator()(char* block) const;
  };
  using Block = std::unique_ptr<char, BlockDeleter>;

  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<Block> blocks_;
  std::size_t next_block_size_ = 4096;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
};

// A standard allocator that takes memory from an arena, or from the heap when it has none.
// Giving memory back to an arena does nothing (the arena frees it all at once) and never
// touches the arena, so a container may outlive the arena it drew from as long as it is only
// destroyed or assigned to. A container copied from one in an arena lives on the heap.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ArenaAllocator() = default;
  explicit ArenaAllocator(Arena* arena) : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}  // NOLINT: rebinding

  T* allocate(std::size_t count) {
    if (arena_ == nullptr) return std::allocator<T>().allocate(count);
    return static_cast<T*>(arena_->allocate(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* data, std::size_t count) {
    if (arena_ == nullptr) std::allocator<T>().deallocate(data, count);
  }
  ArenaAllocator select_on_container_copy_construction() const { return {}; }

  Arena* arena() const { return arena_; }
  template <typename U>
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) {
    return a.arena() == b.arena();
  }

 private:
  Arena* arena_ = nullptr;
};

}  // namespace vyn::service
