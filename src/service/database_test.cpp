#include "service/database_test.h"

#include "service/conversion.h"

namespace vyn::service {

std::optional<DatabaseTestResult> test_database_connection(const DatabaseTestInput& input) {
  if (!parse_whole_number(input.agent_id)) return std::nullopt;
  return DatabaseTestResult::unable_to_connect;  // until the ODBC layer exists
}

}  // namespace vyn::service
