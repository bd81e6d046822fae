#include "service/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vyn::service {
namespace {

bool aligned(const void* at, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(at) % alignment == 0;
}

// Pieces of every size and alignment, across the growth from small blocks to huge-page ones,
// come out aligned, apart from each other, and keep what was written into them.
TEST(ArenaTest, AllocationsAreAlignedAndKeepTheirContent) {
  Arena arena;
  struct Piece {
    unsigned char* at;
    std::size_t size;
    unsigned char fill;
  };
  std::vector<Piece> pieces;
  for (std::size_t round = 0; round < 3000; ++round) {
    const std::size_t alignment = std::size_t{1} << (round % 5);  // 1 to 16
    const std::size_t size = round % 7 == 0 ? 5000 + round * 3 : 1 + round % 40;
    auto* const at = static_cast<unsigned char*>(arena.allocate(size, alignment));
    ASSERT_TRUE(aligned(at, alignment)) << round;
    const auto fill = static_cast<unsigned char>(round);
    std::memset(at, fill, size);
    pieces.push_back({at, size, fill});
  }
  arena.expect(5 << 20);
  auto* const large = static_cast<unsigned char*>(arena.allocate(3 << 20, 8));
  std::memset(large, 0xAB, 3 << 20);
  pieces.push_back({large, 3 << 20, 0xAB});
  for (const Piece& piece : pieces) {
    for (std::size_t i = 0; i < piece.size; i += 97) ASSERT_EQ(piece.at[i], piece.fill);
    ASSERT_EQ(piece.at[piece.size - 1], piece.fill);
  }
}

TEST(ArenaTest, CopiesAndKeptTextsStayWhereTheyAre) {
  Arena arena;
  std::string short_text = "short";  // held inside the std::string itself
  const std::span<char> kept = arena.keep(std::move(short_text));
  const std::string_view copy = arena.copy("a copy");
  for (int i = 0; i < 1000; ++i) arena.copy(std::string(100, 'x'));
  arena.keep(std::string(10000, 'y'));
  EXPECT_EQ(std::string_view(kept.data(), kept.size()), "short");
  EXPECT_EQ(copy, "a copy");
  EXPECT_TRUE(arena.copy("").empty());
}

// Containers take their memory from the arena, or from the heap without one; a copy of one in
// the arena lives on the heap, so that it may outlive the arena.
TEST(ArenaTest, AllocatorServesContainersFromTheArenaOrTheHeap) {
  std::vector<int, ArenaAllocator<int>> heap_copy;
  {
    Arena arena;
    std::vector<int, ArenaAllocator<int>> numbers{ArenaAllocator<int>(&arena)};
    for (int i = 0; i < 10000; ++i) numbers.push_back(i);
    heap_copy = std::vector<int, ArenaAllocator<int>>(numbers);
    EXPECT_EQ(numbers.get_allocator().arena(), &arena);
  }
  EXPECT_EQ(heap_copy.get_allocator().arena(), nullptr);
  ASSERT_EQ(heap_copy.size(), 10000U);
  EXPECT_EQ(heap_copy.back(), 9999);
}

}  // namespace
}  // namespace vyn::service
