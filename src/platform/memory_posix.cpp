/*
 * Advises huge pages only from the first 2 MB boundary in the range to its end.
 */
#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace vyn::platform {

void advise_huge_pages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge = huge_page_size;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Rounds up to the boundary; 0x1FF000 becomes 0x200000, and a range needs more than one huge
  // page past it.
  const std::uintptr_t aligned = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = begin + size;
  if (end > aligned + huge)
    ::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace vyn::platform
