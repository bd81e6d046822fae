#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/service_manager_api.h"

// The paging of EnumServicesStatus, apart from the call itself so that it can be tried on any
// system against a scripted service manager.
namespace vyn::platform::detail {

// What one call of EnumServicesStatus answered.
struct EnumPage {
  // ERROR_MORE_DATA: the buffer held only the entries given here.
  bool more_data = false;
  std::uint32_t bytes_needed = 0;  // pcbBytesNeeded
  std::uint32_t resume = 0;        // the resume handle as the call left it
  std::vector<ServiceEntry> entries;
};

// One call with a buffer of `buffer_bytes` that enumerates from the resume handle `resume`.
using EnumCall = std::function<EnumPage(std::uint32_t buffer_bytes, std::uint32_t resume)>;

struct EnumLimits {
  std::uint32_t first_bytes = 64 * 1024;
  // The most that the service manager fills in one call (256 KB on Windows).
  std::uint32_t page_bytes = 256 * 1024;
  // Gives up on a list that never comes to an end.
  int most_calls = 4096;
};

// Every entry, in order. The list is read page by page with the resume handle. A service
// manager that answers part of the list without moving the resume handle on does not page
// (Wine answers the first page again and again): the list is then read again from the start
// into one buffer of the size it asks for. Throws ServiceManagerError once `most_calls` calls
// have not reached the end.
std::vector<ServiceEntry> enumerate_all_services(const EnumCall& call,
                                                 const EnumLimits& limits = {});

}  // namespace vyn::platform::detail
