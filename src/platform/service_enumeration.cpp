#include "platform/service_enumeration.h"

#include <algorithm>
#include <iterator>

namespace vyn::platform::detail {
namespace {

constexpr std::uint32_t error_more_data = 234;

// Twice as large, or as large as needed when that is more.
std::uint32_t grown(std::uint32_t bytes, std::uint64_t needed) {
  const std::uint64_t wanted = std::max<std::uint64_t>(std::uint64_t{bytes} * 2, needed);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, 0xffffffffU));
}

}  // namespace

std::vector<ServiceEntry> enumerate_all_services(const EnumCall& call, const EnumLimits& limits) {
  std::vector<ServiceEntry> entries;
  std::uint32_t bytes = std::min(limits.first_bytes, limits.page_bytes);
  std::uint32_t resume = 0;
  bool pages = true;  // until the service manager shows that it does not
  for (int calls = 0; calls < limits.most_calls; ++calls) {
    EnumPage page = call(bytes, resume);
    const bool moved_on = page.resume != 0 && page.resume != resume;
    if (!page.more_data || (pages && moved_on && !page.entries.empty())) {
      entries.insert(entries.end(), std::make_move_iterator(page.entries.begin()),
                     std::make_move_iterator(page.entries.end()));
      if (!page.more_data) return entries;
      resume = page.resume;
      bytes = std::clamp(page.bytes_needed, bytes, limits.page_bytes);
      continue;
    }
    if (pages && page.entries.empty() && bytes < limits.page_bytes) {
      // Not even the next entry fitted.
      bytes = std::min(grown(bytes, page.bytes_needed), limits.page_bytes);
      continue;
    }
    // No way forward by paging: the whole list again, into one buffer as large as it asks for
    // (which now may exceed a page: such a service manager has no page limit).
    pages = false;
    entries.clear();
    resume = 0;
    bytes = grown(bytes, std::uint64_t{page.bytes_needed} + bytes);
  }
  throw ServiceManagerError("EnumServicesStatus", error_more_data,
                            "the list of services did not come to an end after " +
                                std::to_string(limits.most_calls) + " calls");
}

}  // namespace vyn::platform::detail
