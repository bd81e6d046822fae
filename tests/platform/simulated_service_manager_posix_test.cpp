// Simulated services with real processes (tests/peers/demo_service.sh).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "platform/simulated/service_manager.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace vyn::platform {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The demo service's program; define passes it the run folder, where it writes its pid, and while
// a hold file exists there it does not end on request.
const std::string demo_service = std::string(VYN_SOURCE_DIR) + "/tests/peers/demo_service.sh";

// Polls `done` until it holds; the bound only stops a broken test from hanging.
template <typename Predicate>
bool eventually(Predicate done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Reads the state letter from /proc/<pid>/stat, taken after the last ')' because the command name
// in parentheses may itself hold spaces or parentheses. For "123 (sh) S 1 ...", the letter two
// places after ')' is 'S'. Answers '-' when the file cannot be read or is too short.
char process_state(pid_t pid) {
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const auto end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '-' : text[end + 2];
}

// A process counts as gone when /proc no longer shows it, or when it shows it as a zombie ('Z') or
// dead ('X').
bool process_gone(pid_t pid) {
  const char state = process_state(pid);
  return state == '-' || state == 'Z' || state == 'X';
}

// Fixture with one temporary folder for service definitions, another for the demo script's files,
// and a simulated manager whose clock is now_ms.
class SimulatedServices : public testing::Test {
 protected:
  test::TempDir services;
  test::TempDir run;  // the demo service's pid and hold files
  // The manager reads this through the lambda below, so a test moves time on by adding to it
  // instead of sleeping.
  std::int64_t now_ms = 1'000'000;
  // Members initialize in declaration order, so both folders exist before the manager is built
  // over services.
  std::unique_ptr<ServiceManagerApi> api =
      make_simulated_service_manager({services.path().string(), [this] { return now_ms; }, {}});

  ~SimulatedServices() override {
    // Signals the whole process group named by the demo's pid, so nothing the script started
    // outlives the test. pid > 1 skips the 0 of an absent pid file and 1, since kill with 0 or -1
    // would reach this test's own group or every process it may signal.
    if (const pid_t pid = demo_pid(); pid > 1) ::kill(-pid, SIGKILL);
  }

  // Defines the service "Demo" (display name "Demo Service") with extra definition lines.
  void define(const std::string& extra = "", const std::string& id = "demo") {
    // The command is quoted for a source path with spaces. The leading comment line is there so
    // the start type test can check that a config change keeps it.
    services.write(id + ".service",
                   "# a demo\nname = Demo\ndisplay_name = Demo Service\ncommand = \"" +
                       demo_service + "\" " + run.path().string() + "\n" + extra);
  }

  // Answers 0 while the pid file is absent or not yet written, which is why callers wait for a
  // value above 0.
  pid_t demo_pid() const {
    std::ifstream in(run.file("pid"));
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  // The manager handle is destroyed on return; the returned service handle is used without it.
  std::unique_ptr<ServiceHandle> open(const std::string& name = "demo") {
    auto manager = api->open_sc_manager(std::nullopt, std::nullopt);
    return api->open_service(*manager, name);
  }

  std::uint32_t state_of(ServiceHandle& service) {
    return api->query_service_status(service).current_state;
  }

  // Starts the service and waits until its program runs.
  std::unique_ptr<ServiceHandle> started(const std::string& extra = "start_delay_ms = 0\n") {
    // The default extra line sets no settle time, so the service reads running as soon as its
    // program is up.
    define(extra);
    auto service = open();
    api->start_service(*service);
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
    // a timeout is recorded and the test goes on.
    EXPECT_TRUE(eventually([&] { return demo_pid() > 0; }));
    return service;
  }

  // Answers the code of the ServiceManagerError that action throws, or 0 when it succeeds; any
  // other exception passes through.
  std::uint32_t refusal(const std::function<void()>& action) {
    try {
      action();
    } catch (const ServiceManagerError& error) {
      return error.code();
    }
    return 0;
  }
};

TEST_F(SimulatedServices, StartIsPendingUntilTheProcessHasLivedItsSettleTimeThenRuns) {
  // The clock has not moved, so with a 1500 ms settle time the service is still start_pending and
  // accepts no controls, though its definition accepts 0x7.
  auto service = started("start_delay_ms = 1500\ncontrols_accepted = 0x7\n");
  auto status = api->query_service_status(*service);
  EXPECT_EQ(status.current_state, scm::start_pending);
  EXPECT_EQ(status.controls_accepted, 0u);
  EXPECT_EQ(status.service_type, scm::win32_own_process);
  EXPECT_FALSE(process_gone(demo_pid()));
  // Exactly the settle time is enough for running, with the defined controls.
  now_ms += 1500;
  status = api->query_service_status(*service);
  EXPECT_EQ(status.current_state, scm::running);
  EXPECT_EQ(status.controls_accepted, 0x7u);
}

TEST_F(SimulatedServices, StopIsPendingUntilTheProcessHasGone) {
  auto service = started();
  // With the hold file present the program does not end, so the stop stays pending until the file
  // is removed.
  run.write("hold", "");
  EXPECT_EQ(api->control_service(*service, scm::control_stop).current_state, scm::stop_pending);
  EXPECT_EQ(state_of(*service), scm::stop_pending);
  fs::remove(run.file("hold"));
  EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
  EXPECT_TRUE(process_gone(demo_pid()));
  EXPECT_FALSE(fs::exists(services.file("demo.state")));
}

TEST_F(SimulatedServices, AProcessThatOutlivesItsStopGraceIsKilled) {
  auto service = started("start_delay_ms = 0\nstop_timeout_ms = 3000\n");
  run.write("hold", "");
  api->control_service(*service, scm::control_stop);
  // At 2999 of the 3000 ms grace the process still lives; one more millisecond reaches the limit
  // and the manager kills it.
  now_ms += 2999;
  EXPECT_EQ(state_of(*service), scm::stop_pending);
  EXPECT_FALSE(process_gone(demo_pid()));
  now_ms += 1;
  EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
  EXPECT_TRUE(fs::exists(run.file("hold")));  // it never got to end on its own
}

TEST_F(SimulatedServices, AProcessThatDiesOnItsOwnReadsStopped) {
  auto service = started();
  EXPECT_EQ(state_of(*service), scm::running);
  ::kill(demo_pid(), SIGKILL);
  EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
  // ... and it can be started again.
  fs::remove(run.file("pid"));
  api->start_service(*service);
  EXPECT_TRUE(eventually([&] { return demo_pid() > 0; }));
  EXPECT_EQ(state_of(*service), scm::running);
}

// How a service's process ended, as the status of the stopped service tells it.
struct EndCase {
  const char* name;
  const char* command;  // the service's program; "demo" is stopped on request
  // error_service_specific_error here means the program's own exit code is in service_exit_code.
  std::uint32_t win32_exit_code;
  std::uint32_t service_exit_code;
};

class SimulatedServiceEnd : public SimulatedServices,
                            public testing::WithParamInterface<EndCase> {};

TEST_P(SimulatedServiceEnd, TheStoppedStatusCarriesTheExitCodes) {
  const EndCase& end = GetParam();
  // The "demo" case stops a running demo on request; every other case defines a program that ends
  // by itself and starts it.
  const bool requested = std::string(end.command) == "demo";
  if (requested) {
    started();
  } else {
    services.write("demo.service",
                   std::string("name = Demo\nstart_delay_ms = 0\ncommand = ") + end.command + "\n");
  }
  auto service = open();
  if (requested) {
    api->control_service(*service, scm::control_stop);
  } else {
    api->start_service(*service);
  }
  ServiceStatus status;
  EXPECT_TRUE(eventually([&] {
    status = api->query_service_status(*service);
    return status.current_state == scm::stopped;
  }));
  EXPECT_EQ(status.win32_exit_code, end.win32_exit_code);
  EXPECT_EQ(status.service_specific_exit_code, end.service_exit_code);
  // Another process reads the same end, and the next start forgets it.
  const auto again = make_simulated_service_manager({services.path().string(), {}, {}});
  auto manager = again->open_sc_manager(std::nullopt, std::nullopt);
  EXPECT_EQ(again->query_service_status(*again->open_service(*manager, "demo")).win32_exit_code,
            end.win32_exit_code);
  if (!requested) {
    // The program becomes a long sleep so that the restart stays running, and its status shows the
    // earlier exit code forgotten.
    services.write("demo.service",
                   "name = Demo\nstart_delay_ms = 0\ncommand = /bin/sh -c \"sleep 30\"\n");
    api->start_service(*service);
    status = api->query_service_status(*service);
    EXPECT_EQ(status.current_state, scm::running);
    EXPECT_EQ(status.win32_exit_code, 0u);
    // Stopped here because the sleeping shell writes no pid file, so the fixture's destructor
    // would not kill it.
    api->control_service(*service, scm::control_stop);
    EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
  }
}

// exit 3 gives the service-specific error carrying 3, exit 0 gives both codes 0, a shell killed by
// signal 9 gives error_process_aborted, and a requested stop also gives both codes 0.
INSTANTIATE_TEST_SUITE_P(Ends, SimulatedServiceEnd,
                         testing::Values(EndCase{"OwnErrorCode", "/bin/sh -c \"exit 3\"",
                                                 scm::error_service_specific_error, 3},
                                         EndCase{"CleanEnd", "/bin/sh -c \"exit 0\"", 0, 0},
                                         EndCase{"Killed", "/bin/sh -c \"kill -9 $$\"",
                                                 scm::error_process_aborted, 0},
                                         EndCase{"StoppedOnRequest", "demo", 0, 0}),
                         test::CaseName());

TEST_F(SimulatedServices, PauseAndContinueStopAndResumeTheProcess) {
  auto service = started("start_delay_ms = 0\ncontrols_accepted = 0x7\n");
  EXPECT_EQ(api->control_service(*service, scm::control_pause).current_state, scm::paused);
  // 'T' is the stopped state in /proc, so a pause suspends the process rather than only changing
  // the reported state.
  EXPECT_TRUE(eventually([&] { return process_state(demo_pid()) == 'T'; }));
  EXPECT_EQ(state_of(*service), scm::paused);
  EXPECT_EQ(api->control_service(*service, scm::control_continue).current_state, scm::running);
  EXPECT_TRUE(eventually([&] { return process_state(demo_pid()) != 'T'; }));
  // A paused service can be stopped: it is woken to see the request.
  api->control_service(*service, scm::control_pause);
  api->control_service(*service, scm::control_stop);
  EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
}

TEST_F(SimulatedServices, RefusalsCarryWindowsErrorCodes) {
  // The 1000 ms settle time keeps the service start_pending after its start, which the refusals
  // below depend on.
  define("start_delay_ms = 1000\n");
  auto service = open();
  // Before any start, stop and pause are both refused as not active.
  EXPECT_EQ(refusal([&] { api->control_service(*service, scm::control_stop); }),
            scm::error_service_not_active);
  EXPECT_EQ(refusal([&] { api->control_service(*service, scm::control_pause); }),
            scm::error_service_not_active);
  api->start_service(*service);
  // While pending, a second start reads as already running and a stop cannot be accepted yet.
  EXPECT_EQ(refusal([&] { api->start_service(*service); }), scm::error_service_already_running);
  EXPECT_EQ(refusal([&] { api->control_service(*service, scm::control_stop); }),
            scm::error_service_cannot_accept_ctrl);
  // Running now; with no controls_accepted in the definition, pause and the unknown control 200
  // are both invalid.
  now_ms += 1000;
  EXPECT_EQ(refusal([&] { api->control_service(*service, scm::control_pause); }),
            scm::error_invalid_service_control);  // accepts stop and shutdown only
  EXPECT_EQ(refusal([&] { api->control_service(*service, 200); }),
            scm::error_invalid_service_control);
  EXPECT_EQ(refusal([&] { open("nobody"); }), scm::error_service_does_not_exist);
  // Naming another machine fails as an unreachable RPC server.
  EXPECT_EQ(refusal([&] { api->open_sc_manager("otherhost", std::nullopt); }),
            scm::error_rpc_server_unavailable);
}

TEST_F(SimulatedServices, AProgramThatCannotRunIsRefusedAtOnce) {
  // The relative command names no existing program, so the start fails at once, the error names
  // the program, and the service stays stopped.
  services.write("broken.service", "name = Broken\ncommand = ./no-such-program\n");
  auto service = open("broken");
  try {
    api->start_service(*service);
    FAIL();
  } catch (const ServiceManagerError& error) {
    EXPECT_EQ(error.code(), scm::error_file_not_found);
    EXPECT_THAT(error.what(), HasSubstr("no-such-program"));
  }
  EXPECT_EQ(state_of(*service), scm::stopped);
}

TEST_F(SimulatedServices, TheStartTypeIsKeptInTheDefinitionReadThroughTheRegistryAndHonoured) {
  define("start_type = 2\n");
  auto service = open();
  const auto start_value = [&] {
    // Opened as DEMO although the definition says Demo and its file demo, so the key lookup does
    // not depend on case.
    auto key = api->reg_open_key("SYSTEM\\CurrentControlSet\\Services\\DEMO");
    const auto value = api->reg_query_dword(*key, "Start");
    // The key is moved into reg_close_key, which takes it over.
    api->reg_close_key(std::move(key));
    return value;
  };
  // start_type = 2 in the definition reads back as auto_start.
  EXPECT_EQ(start_value(), scm::auto_start);
  ServiceConfigChange change;
  change.start_type = scm::disabled;
  change.display_name = "Demo Service";
  // The change is written into demo.service itself; the check below shows the comment and the
  // first lines survive it.
  api->change_service_config(*service, change);
  EXPECT_EQ(start_value(), scm::disabled);
  EXPECT_THAT(services.read("demo.service"), HasSubstr("# a demo\nname = Demo\n"));
  EXPECT_EQ(refusal([&] { api->start_service(*service); }), scm::error_service_disabled);

  change.start_type = scm::demand_start;
  api->change_service_config(*service, change);
  api->start_service(*service);
  EXPECT_TRUE(eventually([&] { return demo_pid() > 0; }));

  // 5 is not an accepted start type, so the change is refused with error_invalid_parameter.
  change.start_type = 5;
  EXPECT_EQ(refusal([&] { api->change_service_config(*service, change); }),
            scm::error_invalid_parameter);
  EXPECT_EQ(refusal([&] { api->reg_open_key("SYSTEM\\CurrentControlSet\\Services\\nobody"); }),
            scm::error_file_not_found);
}

TEST_F(SimulatedServices, EnumeratesEveryDefinitionInFileOrder) {
  define("", "b-demo");
  // Entries follow file name order, a-other before b-demo, whatever the services' names. notes.txt
  // is skipped, and a definition without display_name shows its name.
  services.write("a-other.service", "name = Other\ncommand = /bin/true\nstart_type = 4\n");
  services.write("notes.txt", "not a definition");
  auto manager = api->open_sc_manager(std::nullopt, "ServicesActive");
  const auto entries = api->enum_services_status(*manager);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].service_name, "Other");
  EXPECT_EQ(entries[0].display_name, "Other");
  EXPECT_EQ(entries[1].service_name, "Demo");
  EXPECT_EQ(entries[1].display_name, "Demo Service");
  EXPECT_EQ(entries[1].status.current_state, scm::stopped);
}

TEST_F(SimulatedServices, ABadDefinitionIsNamedWithItsLine) {
  // Each case pairs a definition with the expected message, in the form file:line: problem; a
  // missing name has no line. Enumeration parses every definition, so it reports the error.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"name = X\ncommand = a\ncolour = red\n", "x.service:3: unknown key 'colour'"},
      {"name = X\ncommand = a\nstart_type = 7\n",
       "x.service:3: 'start_type' must be a whole number"},
      {"name = X\nname = Y\ncommand = a\n", "x.service:2: 'name' given again (first on line 1)"},
      {"name = X\ncommand = \"a b\n", "x.service:2: unclosed quote"},
      {"command = a\n", "x.service: no 'name'"},
      {"name X\n", "x.service:1: expected 'key = value'"},
  };
  auto manager = api->open_sc_manager(std::nullopt, std::nullopt);
  for (const auto& [text, problem] : cases) {
    // The same file is overwritten on each pass, so only one bad definition exists at a time.
    services.write("x.service", text);
    try {
      api->enum_services_status(*manager);
      ADD_FAILURE() << text;
    } catch (const ServiceManagerError& error) {
      EXPECT_THAT(error.what(), HasSubstr(problem));
    }
  }
}

// With the variable unset, make_service_manager_api still gives a manager, but one that lists
// nothing and finds no service.
TEST(SimulatedServicesAbsent, WithoutAFolderNoServiceExists) {
  ::unsetenv(services_dir_variable);
  const auto api = make_service_manager_api();
  auto manager = api->open_sc_manager(std::nullopt, std::nullopt);
  EXPECT_TRUE(api->enum_services_status(*manager).empty());
  try {
    api->open_service(*manager, "VYNAgent");
    FAIL();
  } catch (const ServiceManagerError& error) {
    EXPECT_EQ(error.code(), scm::error_service_does_not_exist);
  }
}

// Runs `body` in a child process and answers its exit status.
int in_other_process(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SimulatedServices, AnotherProcessSeesTheSameServices) {
  // The manager gets no test clock, so time here is real, as it is for the children that build
  // theirs from the environment.
  api = make_simulated_service_manager({services.path().string(), {}, {}});  // the clock they share
  define("start_delay_ms = 0\n");
  ::setenv(services_dir_variable, services.path().c_str(), 1);
  // Runs body in a forked child with its own manager found through the environment variable.
  // body's result comes back as the exit status, so it must fit in 0 to 255.
  const auto other = [](const std::function<int(ServiceManagerApi&, ServiceHandle&)>& body) {
    return in_other_process([&] {
      const auto own = make_service_manager_api();
      auto manager = own->open_sc_manager(std::nullopt, std::nullopt);
      auto service = own->open_service(*manager, "Demo");
      return body(*own, *service);
    });
  };
  const auto other_state = [&] {
    return other([](ServiceManagerApi& own, ServiceHandle& s) {
      return static_cast<int>(own.query_service_status(s).current_state);
    });
  };
  auto service = open();
  // A start in this process is seen by the child, and a stop from the child leaves this process
  // seeing stop_pending while the hold file exists.
  EXPECT_EQ(other_state(), static_cast<int>(scm::stopped));
  api->start_service(*service);
  EXPECT_EQ(other_state(), static_cast<int>(scm::running));
  EXPECT_TRUE(eventually([&] { return demo_pid() > 0; }));
  run.write("hold", "");
  EXPECT_EQ(other([](ServiceManagerApi& own, ServiceHandle& s) {
              return static_cast<int>(own.control_service(s, scm::control_stop).current_state);
            }),
            static_cast<int>(scm::stop_pending));
  EXPECT_EQ(state_of(*service), scm::stop_pending);
  fs::remove(run.file("hold"));
  EXPECT_TRUE(eventually([&] { return state_of(*service) == scm::stopped; }));
  ::unsetenv(services_dir_variable);
}

// Four children race to start the same service. Each exits 0 on success, 1 when already running
// and 2 on any other refusal, so the sorted statuses 0, 1, 1, 1 show that exactly one start won.
TEST_F(SimulatedServices, OfProcessesStartingAtOnceExactlyOneSucceeds) {
  define();
  ::setenv(services_dir_variable, services.path().c_str(), 1);
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    const pid_t child = ::fork();
    // Every path in the child ends in _exit, so it never returns into the loop to fork again.
    if (child == 0) {
      try {
        const auto own = make_service_manager_api();
        auto manager = own->open_sc_manager(std::nullopt, std::nullopt);
        own->start_service(*own->open_service(*manager, "demo"));
        ::_exit(0);
      } catch (const ServiceManagerError& error) {
        ::_exit(error.code() == scm::error_service_already_running ? 1 : 2);
      }
    }
    children.push_back(child);
  }
  std::vector<int> results;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    results.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{0, 1, 1, 1}));
  ::unsetenv(services_dir_variable);
}

}  // namespace
}  // namespace vyn::platform
