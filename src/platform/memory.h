#pragma once

#include <cstddef>

namespace vyn::platform {

// Asks for the whole 2 MB pages within [data, data + size) to be backed by huge pages, so that
// touching a large buffer costs a page fault per 2 MB rather than per 4 KB. Only advice: the
// system may ignore it, and where it has no such advice nothing happens.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace vyn::platform
