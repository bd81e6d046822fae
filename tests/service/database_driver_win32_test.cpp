// The Windows build's driver manager. Under Wine odbc32 hands over to the host's unixODBC, which
// the test run points at an empty driver list; its SQLSTATE and wording differ from Windows', so
// only the outcome is checked.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <sstream>

#include "service/database_connections.h"
#include "service/db_logger.h"

namespace vyn::service {
namespace {

TEST(DatabaseDriver, MissingDriverGivesNoConnectionAndOneWarning) {
  std::ostringstream log;
  const ScopedDbLogger capture(std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log)));
  const DatabaseConnections connections(
      {{1, DbConfig{"", "127.0.0.1", "agent", "secret", "Shop"}}});

  EXPECT_FALSE(connections.get_connection(1));

  const std::string text = log.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("Error connecting to db ["), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

}  // namespace
}  // namespace vyn::service
