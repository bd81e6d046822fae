// `vynconfig service` against simulated services that are real processes.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/simulated_service_manager.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using testing::HasSubstr;

// What one in-process run of vynconfig returned: its exit status and everything it wrote to each
// stream.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Each test gets fresh folders for service definitions and for the demo service's runtime files.
class ServiceCommand : public testing::Test {
 protected:
  test::TempDir services;
  // The demo service is given this folder on its command line and writes its pid and watches a
  // hold file here.
  test::TempDir run;  // the demo service's pid and hold files

  // The environment variable points the simulated service manager at this test's definitions
  // before any command runs; the 1 overwrites a value left from elsewhere.
  ServiceCommand() { ::setenv(platform::services_dir_variable, services.path().c_str(), 1); }
  // kill with a negative pid signals the whole process group, so the demo service and its children
  // die; pid > 1 keeps out 0 and 1, which would signal the test's own group or every process it
  // may signal.
  ~ServiceCommand() override {
    std::ifstream in(run.file("pid"));
    int pid = 0;
    if (in >> pid && pid > 1) ::kill(-pid, SIGKILL);
    ::unsetenv(platform::services_dir_variable);
  }

  // Writes agent.service, naming VYNAgent and a command that runs the demo script with the run
  // folder; extra adds settings such as start_delay_ms, and calling it again replaces the
  // definition.
  void define_agent(const std::string& extra) {
    services.write("agent.service", "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = " +
                                        std::string(VYN_SOURCE_DIR) + "/tests/peers/demo_service.sh " +
                                        run.path().string() + "\n" + extra);
  }

  // Runs the command in this process with its own streams, so the output of one call never mixes
  // with another's.
  static Outcome vynconfig(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_vynconfig(args, out, err);
    return {status, out.str(), err.str()};
  }
};

// With start delayed by 500 ms, start reports both STARTING and RUNNING before it returns.
TEST_F(ServiceCommand, RestartPrintsEveryStateItPassesThrough) {
  define_agent("start_delay_ms = 500\n");
  EXPECT_EQ(vynconfig({"service", "start", "agent"}).out, "STARTING\nRUNNING\n");

  // The agent holds its stop for a moment, so the first poll sees it pending.
  run.write("hold", "");
  // Removing the hold after 300 ms lets the stop finish; join must come before the checks, since a
  // thread still joinable when destroyed ends the program.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::filesystem::remove(run.file("hold"));
  });
  const Outcome restart = vynconfig({"service", "restart", "agent"});
  release.join();
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_EQ(restart.out, "RUNNING\nSTOPPING\nSTOPPED\nSTARTING\nRUNNING\n");
}

// Only agent is defined, so monitor, whose name in messages is VYNMonitor, is reported as not
// installed by status and makes start exit 1.
TEST_F(ServiceCommand, AMissingServiceIsNotInstalled) {
  define_agent("");
  EXPECT_EQ(vynconfig({"service", "status", "monitor"}).out, "Not installed\n");
  const Outcome start = vynconfig({"service", "start", "monitor"});
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.err, "vynconfig: the service VYNMonitor is not installed\n");
}

// A definition with start_type 4 makes start fail with a message containing "disabled" and "(error
// 1058)".
TEST_F(ServiceCommand, ARefusalOrATimeoutFailsWithItsReason) {
  define_agent("start_type = 4\n");
  Outcome result = vynconfig({"service", "start", "agent"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("disabled"));
  EXPECT_THAT(result.err, HasSubstr("(error 1058)"));

  // With start held for 60 s and a timeout of 0, start prints the first state it sees and then
  // fails with exit 1 and a message naming the timeout.
  define_agent("start_delay_ms = 60000\n");
  result = vynconfig({"service", "start", "agent", "--timeout", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "STARTING\n");
  EXPECT_EQ(result.err, "vynconfig: the service VYNAgent did not reach RUNNING within 0 seconds\n");
}

// A missing service name, an unknown action, an unknown service name, and a negative or
// non-numeric timeout each exit with 2; the failure message shows the action and the last
// argument.
TEST_F(ServiceCommand, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"service", "status"}, {"service", "pause", "agent"},
        {"service", "status", "printer"}, {"service", "start", "agent", "--timeout", "-1"},
        {"service", "start", "agent", "--timeout", "soon"}}) {
    EXPECT_EQ(vynconfig(args).status, 2) << args[1] << " " << args.back();
  }
}

}  // namespace
}  // namespace vyn::tools
