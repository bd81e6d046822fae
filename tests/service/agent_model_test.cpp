/*
 * Tests that AgentModel reads one agent section through Config and keeps its pending changes apart
 * from the file. The fixture writes a settings file with two sections: "db" holds every key, and
 * "dbStore" holds only a non-numeric id. Each test builds a model over one of those sections.
 */
#include "service/agent_model.h"

#include <gtest/gtest.h>

#include "service/config.h"
#include "service/errors.h"
#include "support/temp_dir.h"

namespace vyn::service {
namespace {

// Flattens the pending changes into "key=value" strings in the order get_changes yields them, so
// that order and values are compared in one assertion.
std::vector<std::string> pending(const AgentModel& model) {
  std::vector<std::string> entries;
  for (const auto& [key, value] : model.get_changes()) entries.push_back(key + "=" + value);
  return entries;
}

// The settings file is written while the fixture is built, so it exists before any test constructs
// a model.
class AgentModelTest : public testing::Test {
 protected:
  test::TempDir dir_;
  Config config_{ConfigLocation::for_file(
      dir_.write("config.ini",
                 "[db]\nid = 5\npassword = key\ndb_host = h\ndb_database = d\ndb_user = u\n"
                 "db_password = p\n[dbStore]\nid = x\n"))};
};

TEST_F(AgentModelTest, GettersReadTheSectionThroughConfig) {
  const AgentModel model(config_, "db");
  // The name comes from the section name after its "db" prefix: "db" gives "" and "dbStore" gives
  // "Store".
  EXPECT_EQ(model.get_name(), "");
  EXPECT_EQ(model.get_id(), 5);
  EXPECT_EQ(model.get_password(), "key");
  EXPECT_EQ(model.get_db_host(), "h");
  EXPECT_EQ(model.get_db_database(), "d");
  EXPECT_EQ(model.get_db_user(), "u");
  EXPECT_EQ(model.get_db_password(), "p");
  EXPECT_EQ(AgentModel(config_, "dbStore").get_name(), "Store");
  // The id "x" does not convert to a number, and dbStore has no db_host, so each getter fails with
  // its own error type.
  EXPECT_THROW(AgentModel(config_, "dbStore").get_id(), ConversionError);
  EXPECT_THROW(AgentModel(config_, "dbStore").get_db_host(), MissingKeyError);
}

TEST_F(AgentModelTest, SetKeepsFirstOrderAndReplacesValues) {
  AgentModel model(config_, "db");
  EXPECT_TRUE(model.get_changes().empty());
  model.set("db_host", "a");
  model.set("db_user", "b");
  model.set("db_host", "c");
  EXPECT_EQ(pending(model), (std::vector<std::string>{"db_host=c", "db_user=b"}));
  // Setting a key back to the file's value still counts as a change, so the count stays at 2.
  model.set("db_host", "h");  // back to the file's text: still a pending change
  EXPECT_EQ(model.get_changes().size(), 2U);
  model.reset_changes();
  EXPECT_TRUE(model.get_changes().empty());
  // After reset_changes the order starts again from the new first set, so db_user now comes before
  // db_host.
  model.set("db_user", "x");
  model.set("db_host", "y");
  EXPECT_EQ(pending(model), (std::vector<std::string>{"db_user=x", "db_host=y"}));
}

TEST_F(AgentModelTest, PendingNameDoesNotRenameTheModel) {
  AgentModel model(config_, "dbStore");
  // The name comes from the section name, not from a pending change to the "name" key.
  model.set("name", "Other");
  EXPECT_EQ(model.get_name(), "Store");
}

}  // namespace
}  // namespace vyn::service
