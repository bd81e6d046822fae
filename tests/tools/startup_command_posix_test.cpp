// `vynconfig service startup` against simulated services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/simulated/service_manager.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using testing::HasSubstr;

// Each test gets its own temporary folder of service definitions, and the constructor points the
// simulated service manager at it through the environment, so no test sees another's services.
class StartupCommand : public testing::Test {
 protected:
  test::TempDir services;

  StartupCommand() { ::setenv(platform::services_dir_variable, services.path().c_str(), 1); }
  // The variable is removed again so a later test never reads a folder that has already been
  // deleted.
  ~StartupCommand() override { ::unsetenv(platform::services_dir_variable); }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  // Runs the command in-process with string streams for both outputs, so a test can compare the
  // exit status and each stream's exact text.
  static Outcome vynconfig(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_vynconfig(args, out, err);
    return {status, out.str(), err.str()};
  }
};

TEST_F(StartupCommand, RoundTripsEveryStartupWord) {
  // The file starts at start_type 3, which the first query expects to read back as manual.
  services.write(
      "agent.service",
      "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = /bin/true\nstart_type = 3\n");
  EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, "manual\n");
  // Each word is set and then read back by a separate call, so the second query proves the change
  // was stored and not only echoed; the loop ends on manual, the starting value.
  for (const char* word : {"boot", "system", "automatic", "disabled", "manual"}) {
    const auto set = vynconfig({"service", "startup", "agent", word});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, std::string(word) + "\n");
    EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, std::string(word) + "\n");
  }
  // Any letter case; the word is what the system holds afterwards.
  EXPECT_EQ(vynconfig({"service", "startup", "agent", "Automatic"}).out, "automatic\n");
}

TEST_F(StartupCommand, ARefusedWordNamesTheAllowedOnesAndChangesNothing) {
  services.write(
      "agent.service",
      "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = /bin/true\nstart_type = 2\n");
  const auto refused = vynconfig({"service", "startup", "agent", "delayed"});
  // An unknown start word exits with status 2, and the message lists every accepted word,
  // including the aliases auto and demand.
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("unknown start type 'delayed' (boot, system, automatic or "
                                     "auto, manual or demand, disabled)"));
  // start_type 2 still reads as automatic, so the refused call left the stored value alone.
  EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, "automatic\n");
}

// The words an administrator types: sc.exe's start types, and the services' Windows names.
TEST_F(StartupCommand, TakesTheWordsOfScExeAndTheWindowsNames) {
  services.write(
      "agent.service",
      "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = /bin/true\nstart_type = 4\n");
  // The service is found by its name field VYNAgent in any letter case as well as by agent, and
  // the aliases auto and DEMAND are reported as automatic and manual.
  EXPECT_EQ(vynconfig({"service", "startup", "VYNAgent", "auto"}).out, "automatic\n");
  EXPECT_EQ(vynconfig({"service", "startup", "vynagent", "DEMAND"}).out, "manual\n");
  EXPECT_EQ(vynconfig({"service", "startup", "agent"}).out, "manual\n");
  const auto json = vynconfig({"service", "startup", "VYNAgent", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr(R"("service": "VYNAgent", "start_type": "manual"})"));
  // An unknown service name is a usage error with status 2.
  EXPECT_EQ(vynconfig({"service", "startup", "VYNOther"}).status, 2);
}

TEST_F(StartupCommand, AMissingServiceIsAFailure) {
  const auto missing = vynconfig({"service", "startup", "monitor"});
  EXPECT_EQ(missing.status, 1);
  // monitor is known as VYNMonitor though no definition file exists for it, so its absence is a
  // failure with status 1 rather than a usage error.
  EXPECT_THAT(missing.err, HasSubstr("Error: The VYNMonitor service doesn't seem to exist."));
  EXPECT_THAT(missing.err, HasSubstr("the service VYNMonitor is not installed"));
  // robot is not a known name, and a missing name is a wrong command line: both give status 2.
  EXPECT_EQ(vynconfig({"service", "startup", "robot"}).status, 2);
  EXPECT_EQ(vynconfig({"service", "startup"}).status, 2);
}

}  // namespace
}  // namespace vyn::tools
