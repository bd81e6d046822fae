/*
 * Tests that DatabaseConnections answers lookups for ids it lacks without reaching the driver, and
 * that test_database_connection rejects agent ids that are not whole numbers. They also check that
 * ScopedDbLogger replaces the db_manager logger for the scope's lifetime and then restores it. Log
 * output goes to a string stream, so the absence of any warning can be checked.
 */
#include "service/database_connections.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "service/database_test.h"
#include "service/db_logger.h"

namespace vyn::service {
namespace {

// An id the map lacks is answered without the driver: nothing is logged, and no driver
// manager is needed for it.
TEST(DatabaseConnections, AnswersNothingForAnIdItLacksWithoutAWarning) {
  std::ostringstream log;
  // The capture lasts until the end of the test, so an empty log at the end proves that no lookup
  // logged anything.
  const ScopedDbLogger capture(std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log)));

  const DatabaseConnections empty({});
  EXPECT_FALSE(empty.has_agent(0));
  EXPECT_FALSE(empty.get_connection(0));

  const DatabaseConnections one({{42, DbConfig{"Store", "h", "u", "p", "d"}}});
  EXPECT_TRUE(one.has_agent(42));
  // Ids must match exactly: 42 is present, -42 is not.
  EXPECT_FALSE(one.has_agent(-42));
  EXPECT_FALSE(one.get_connection(7));
  EXPECT_EQ(log.str(), "");
}

TEST(DatabaseTest, AttemptsNothingWhenTheAgentIdIsNoWholeNumber) {
  // Empty, blank, trailing letters, hex and a fraction all fail before any connection is tried;
  // the first field of the input is the agent id.
  for (const char* id : {"", "  ", "4x", "0x10", "1.5", "abc"}) {
    EXPECT_FALSE(test_database_connection({id, "Store", "h", "u", "p", "d"})) << id;
  }
}

TEST(DbLogger, StandInIsNamedDbManagerAndThePreviousLoggerReturns) {
  const auto before = db_logger();
  {
    std::ostringstream log;
    const ScopedDbLogger capture(std::make_shared<spdlog::logger>(
        "capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log)));
    EXPECT_NE(db_logger(), before);
    EXPECT_EQ(db_logger()->name(), "db_manager");
    db_logger()->warn("seen");
    EXPECT_NE(log.str().find("seen"), std::string::npos);
  }
  // When the scope ends, the very same logger pointer as before is back.
  EXPECT_EQ(db_logger(), before);
}

}  // namespace
}  // namespace vyn::service
