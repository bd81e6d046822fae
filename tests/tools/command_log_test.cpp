// vynconfig writes to the program log only when --log asks for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using testing::HasSubstr;
using testing::Not;

class CommandLog : public testing::Test {
 protected:
  // Puts --file and this test's config.ini before the words; output is dropped and only the exit
  // status returned.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--file", settings});
    std::ostringstream out, err;
    return run_vynconfig(args, out, err);
  }
  // The log sits beside config.ini, and its absence shows that nothing was logged.
  bool has_log() const { return std::filesystem::exists(dir.path() / "config_manager.log"); }

  test::TempDir dir;
  // The stored password lets the tests check that an existing secret never reaches the log either.
  std::string settings = dir.write("config.ini", "[dbStore]\nid = 42\npassword = old-Key-1\n");
};

TEST_F(CommandLog, NothingIsLoggedWithoutTheOption) {
  EXPECT_EQ(run({"set", "dbStore", "db_host", "sql02"}), 0);
  // A failing command is not logged without the option either.
  EXPECT_EQ(run({"get", "dbStore", "nothing"}), 1);
  EXPECT_FALSE(has_log());
}

TEST_F(CommandLog, TheOptionLogsTheCommandAndItsOutcomeNeverASecret) {
  // --log is taken before the command words here and after them below.
  EXPECT_EQ(run({"--log", "set", "dbStore", "Password", "new-Key-2"}), 0);
  EXPECT_EQ(run({"get", "dbStore", "nothing", "--log"}), 1);
  const std::string log = dir.read("config_manager.log");
  // Each command logs its words, then the same words with its outcome: done, failed or refused.
  EXPECT_THAT(log, HasSubstr("[info] config_manager: vynconfig set dbStore Password (the value is "
                             "not logged)"));
  EXPECT_THAT(log, HasSubstr("vynconfig set dbStore Password (the value is not logged): done"));
  EXPECT_THAT(log, HasSubstr("[error] config_manager: vynconfig get dbStore nothing: failed"));
  EXPECT_THAT(log, Not(HasSubstr("new-Key-2")));
  EXPECT_THAT(log, Not(HasSubstr("old-Key-1")));
}

// A refused value is named on standard error, never in the log, secret or not.
TEST_F(CommandLog, ARefusedValueIsNotLogged) {
  EXPECT_EQ(run({"--log", "set", "dbStore", "id", "forty-two"}), 1);
  const std::string json = dir.write("values.json", R"({"dbStore": {"id": "x-y-z", "password":
    "50%-off", "db_host": true}})");
  EXPECT_EQ(run({"--log", "apply", json}), 1);
  const std::string log = dir.read("config_manager.log");
  EXPECT_THAT(log, HasSubstr("vynconfig set dbStore id (the value is not logged): refused"));
  // The apply file's path is only counted, as one more word, never written.
  EXPECT_THAT(log, HasSubstr("vynconfig apply (1 more word not logged): refused"));
  for (const char* value : {"forty-two", "x-y-z", "50%-off", "old-Key-1"}) {
    EXPECT_THAT(log, Not(HasSubstr(value))) << value;
  }
}

}  // namespace
}  // namespace vyn::tools
