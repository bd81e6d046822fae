// `vynconfig service` against simulated services that are real processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/simulated/service_manager.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

using testing::HasSubstr;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// An output stream that hands each finished line to a callback as it is written.
class LineStream : public std::ostream, private std::streambuf {
 public:
  explicit LineStream(std::function<void(const std::string&)> on_line)
      : std::ostream(static_cast<std::streambuf*>(this)), on_line_(std::move(on_line)) {}
  const std::string& text() const { return text_; }

 private:
  int overflow(int c) override {
    if (c == std::char_traits<char>::eof()) return 0;
    text_ += static_cast<char>(c);
    if (c == '\n') {
      on_line_(line_);
      line_.clear();
    } else {
      line_ += static_cast<char>(c);
    }
    return c;
  }

  std::function<void(const std::string&)> on_line_;
  std::string text_;
  std::string line_;
};

class ServiceCommand : public testing::Test {
 protected:
  test::TempDir services;
  test::TempDir run;  // the demo service's pid and hold files

  ServiceCommand() { ::setenv(platform::services_dir_variable, services.path().c_str(), 1); }
  ~ServiceCommand() override {
    std::ifstream in(run.file("pid"));
    int pid = 0;
    if (in >> pid && pid > 1) ::kill(-pid, SIGKILL);
    ::unsetenv(platform::services_dir_variable);
  }

  void define_agent(const std::string& extra) {
    services.write(
        "agent.service",
        "name = VYNAgent\ndisplay_name = VYN Agent\ncommand = " + std::string(VYN_SOURCE_DIR) +
            "/tests/peers/demo_service.sh " + run.path().string() + "\n" + extra);
  }

  static Outcome vynconfig(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = run_vynconfig(args, out, err);
    return {status, out.str(), err.str()};
  }
};

// The states seen, each once: a poll a second may meet a state more than once.
std::string distinct_lines(const std::string& lines) {
  std::string distinct;
  std::string previous;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (line != previous) distinct += line + "\n";
    previous = line;
  }
  return distinct;
}

TEST_F(ServiceCommand, RestartPrintsEveryStateItPassesThrough) {
  // Long enough that the first poll after a start still meets STARTING on a busy machine.
  define_agent("start_delay_ms = 2500\n");
  EXPECT_EQ(distinct_lines(vynconfig({"service", "start", "agent"}).out), "STARTING\nRUNNING\n");

  // The agent holds its stop until the command has printed it pending.
  run.write("hold", "");
  LineStream out([&](const std::string& line) {
    if (line == "STOPPING") std::filesystem::remove(run.file("hold"));
  });
  std::ostringstream err;
  const Outcome restart{run_vynconfig({"service", "restart", "agent"}, out, err), out.text(),
                        err.str()};
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_EQ(distinct_lines(restart.out), "RUNNING\nSTOPPING\nSTOPPED\nSTARTING\nRUNNING\n");
}

TEST_F(ServiceCommand, AMissingServiceIsNotInstalled) {
  define_agent("");
  // Standard output holds the state alone; the controller's diagnostic line is a message.
  testing::internal::CaptureStdout();
  const Outcome status = vynconfig({"service", "status", "monitor"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "Not installed\n");
  EXPECT_EQ(status.err, "Error: The VYNMonitor service doesn't seem to exist.\n");
  const Outcome start = vynconfig({"service", "start", "monitor"});
  EXPECT_EQ(start.status, 1);
  EXPECT_EQ(start.out, "");
  EXPECT_EQ(start.err,
            "Error: The VYNMonitor service doesn't seem to exist.\n"
            "vynconfig: the service VYNMonitor is not installed\n");
}

TEST_F(ServiceCommand, AServiceDefinitionThatCannotBeReadIsNamedWithItsLine) {
  define_agent("start_delay_ms = soon\n");
  for (const char* action : {"status", "start"}) {
    const Outcome result = vynconfig({"service", action, "agent"});
    EXPECT_EQ(result.status, 1) << action;
    EXPECT_EQ(result.out, std::string(action) == "status" ? "Not installed\n" : "") << action;
    EXPECT_THAT(result.err, HasSubstr("vynconfig: the service VYNAgent cannot be reached: "));
    EXPECT_THAT(result.err, HasSubstr(services.file("agent.service") + ":4: "));
    EXPECT_THAT(result.err, HasSubstr("'start_delay_ms' must be a whole number"));
  }
}

// A service whose program ends at once is reported as soon as it reads STOPPED, with its exit
// code, by start and restart alike.
TEST_F(ServiceCommand, AServiceThatEndsAtOnceIsReportedWithItsExitCode) {
  services.write("agent.service", "name = VYNAgent\ncommand = /bin/sh -c \"exit 7\"\n");
  for (const char* action : {"start", "restart"}) {
    const Outcome result = vynconfig({"service", action, "agent"});
    EXPECT_EQ(result.status, 1) << action;
    EXPECT_EQ(result.err,
              "vynconfig: the service VYNAgent has stopped again after it was started; its exit "
              "code is 7\n")
        << action;
    EXPECT_THAT(result.out, testing::EndsWith("STOPPED\n")) << action;
  }
}

TEST_F(ServiceCommand, ARefusalOrATimeoutFailsWithItsReason) {
  define_agent("start_type = 4\n");
  Outcome result = vynconfig({"service", "start", "agent"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("disabled"));
  EXPECT_THAT(result.err, HasSubstr("(error 1058)"));

  define_agent("start_delay_ms = 60000\n");
  result = vynconfig({"service", "start", "agent", "--timeout", "0"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "STARTING\n");
  EXPECT_EQ(result.err, "vynconfig: the service VYNAgent did not reach RUNNING within 0 seconds\n");
}

// A running service made disabled is not taken down by a restart: it goes on running and the
// command fails saying why.
TEST_F(ServiceCommand, ARestartLeavesADisabledServiceRunning) {
  define_agent("");
  ASSERT_EQ(vynconfig({"service", "start", "agent"}).status, 0);
  ASSERT_EQ(vynconfig({"service", "startup", "agent", "disabled"}).out, "disabled\n");
  const Outcome restart = vynconfig({"service", "restart", "agent"});
  EXPECT_EQ(restart.status, 1);
  EXPECT_EQ(restart.out, "");
  EXPECT_THAT(restart.err,
              testing::StartsWith("vynconfig: the service VYNAgent is disabled (its start type), "
                                  "so it could not be started again: it is not restarted"));
  EXPECT_EQ(vynconfig({"service", "status", "agent"}).out, "RUNNING\n");
}

TEST_F(ServiceCommand, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"service", "status"},
        {"service", "pause", "agent"},
        {"service", "status", "printer"},
        {"service", "start", "agent", "--timeout", "-1"},
        {"service", "start", "agent", "--timeout", "soon"}}) {
    EXPECT_EQ(vynconfig(args).status, 2) << args[1] << " " << args.back();
  }
}

}  // namespace
}  // namespace vyn::tools
