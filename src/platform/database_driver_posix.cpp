/*
 * Sets TDSVER once per process and leaves a value already in the environment in place.
 */
#include "platform/database_driver.h"

#include <cstdlib>
#include <mutex>

namespace vyn::platform {

void prepare_database_driver() {
  static std::once_flag once;
  std::call_once(once, [] { ::setenv("TDSVER", "7.4", /*overwrite=*/0); });
}

bool database_driver_doubles_braces() { return false; }

}  // namespace vyn::platform
