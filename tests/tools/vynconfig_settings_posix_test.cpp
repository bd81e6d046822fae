// vynconfig against a config.ini that exists but may not be read (POSIX only: it needs another
// user's rights).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/temp_dir.h"
#include "support/unprivileged_posix.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

constexpr std::string_view settings = "[DEFAULT]\nstatus_port = 7000\n\n[dbStore]\nid = 1\n";

class UnreadableSettings : public testing::TestWithParam<std::vector<std::string>> {};

// Every command refuses with the file's name and exit status 1; `set` leaves the file as it was
// instead of rewriting it from an empty document.
TEST_P(UnreadableSettings, RefuseNamingTheFile) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0222), 0);
  std::vector<std::string> args = GetParam();
  args.insert(args.begin(), {"--file", path});
  const test::ChildOutcome outcome = test::run_as_unprivileged_user([&](std::string& output) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_vynconfig(args, out, err);
    output = err.str();
    return status;
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output.find("vynconfig: " + path + ": cannot open for reading: "), 0U)
      << outcome.output;
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(dir.read("config.ini"), settings);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnreadableSettings,
    testing::Values(std::vector<std::string>{"set", "dbStore", "id", "2"},
                    std::vector<std::string>{"set", "--check", "dbStore", "id", "2"},
                    std::vector<std::string>{"set", "DEFAULT", "x", "y"},
                    std::vector<std::string>{"get", "DEFAULT", "status_port"},
                    std::vector<std::string>{"dump", "--json"}),
    [](const auto& param_info) { return param_info.param[0] + std::to_string(param_info.index); });

}  // namespace
}  // namespace vyn::tools
