#pragma once

#include "platform/service_enumeration.h"
#include "platform/service_manager_api.h"

// Windows builds only.
namespace vyn::platform::detail {

// EnumServicesStatusW (SERVICE_WIN32, SERVICE_STATE_ALL) on a manager handle of the system's
// service manager, read with enumerate_all_services.
std::vector<ServiceEntry> enumerate_win32_services(ScmHandle& manager, const EnumLimits& limits);

}  // namespace vyn::platform::detail
