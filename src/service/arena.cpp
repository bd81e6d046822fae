#include "service/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/memory.h"

namespace vyn::service {
namespace {

// Blocks start small (most settings files are a few hundred bytes) and double up to the size
// of a huge page, which is also their alignment from then on.
constexpr std::size_t huge_page = platform::huge_page_size;

std::size_t round_up(std::size_t value, std::size_t step) {
  return (value + step - 1) / step * step;
}

}  // namespace

void Arena::BlockDeleter::operator()(char* block) const {
  ::operator delete (block, std::align_val_t{alignment});
}

std::span<char> Arena::keep(std::string&& text) {
  // Held through a pointer: a short text lives inside its std::string, which must not move.
  texts_.push_back(std::make_unique<std::string>(std::move(text)));
  return {texts_.back()->data(), texts_.back()->size()};
}

std::string_view Arena::copy(std::string_view text) {
  if (text.empty()) return {};
  auto* const at = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

void* Arena::allocate(std::size_t bytes, std::size_t alignment) {
  const std::size_t skip =
      static_cast<std::size_t>(round_up(reinterpret_cast<std::uintptr_t>(free_), alignment) -
                               reinterpret_cast<std::uintptr_t>(free_));
  if (skip + bytes > free_size_) {
    std::size_t size = std::max(next_block_size_, round_up(bytes, 4096));
    if (size >= huge_page) size = round_up(size, huge_page);
    const std::size_t block_alignment = size >= huge_page ? huge_page : alignof(std::max_align_t);
    auto* const block =
        static_cast<char*>(::operator new (size, std::align_val_t{block_alignment}));
    blocks_.push_back(Block(block, BlockDeleter{block_alignment}));
    if (size >= huge_page) platform::advise_huge_pages(block, size);
    next_block_size_ = std::min(size * 2, huge_page);
    free_ = block;
    free_size_ = size;
    return allocate(bytes, alignment);
  }
  void* const at = free_ + skip;
  free_ += skip + bytes;
  free_size_ -= skip + bytes;
  return at;
}

}  // namespace vyn::service
