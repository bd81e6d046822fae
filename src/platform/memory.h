#pragma once

#include <cstddef>

namespace vyn::platform {

// The size (and alignment) of the huge pages that large buffers ask for.
inline constexpr std::size_t huge_page_size = std::size_t{2} << 20;

// Asks for the whole huge pages within [data, data + size) to be backed by huge pages, so that
// touching a large buffer costs a page fault per huge page rather than per 4 KB page. Only
// advice: the system may ignore it, and where it has no such advice nothing happens.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace vyn::platform
