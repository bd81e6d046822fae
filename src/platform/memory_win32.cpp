#include "platform/memory.h"

namespace vyn::platform {

// Large pages on Windows need a privilege that an administrator's session does not hold by
// default, and allocating them is slow: ordinary pages are used.
void advise_huge_pages(void*, std::size_t) {}

}  // namespace vyn::platform
