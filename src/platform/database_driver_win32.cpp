#include "platform/database_driver.h"

namespace vyn::platform {

// The Windows driver needs no preparation.
void prepare_database_driver() {}

bool database_driver_doubles_braces() { return true; }

}  // namespace vyn::platform
