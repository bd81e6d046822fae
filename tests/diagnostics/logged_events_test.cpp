// What the parts of the program write to the program log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "control/errors.h"
#include "control/restart_runner.h"
#include "control/service.h"
#include "program_log_fixture.h"
#include "remote/status_log.h"
#include "remote/status_refresher.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/save_log.h"
#include "service/settings_file.h"
#include "support/fake_service_manager_api.h"

namespace vyn::test {
namespace {

namespace scm = platform::scm;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

TEST_F(ProgramLogTest, ReceivesTheServiceControllerLines) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  fake->controls_accepted = scm::accept_stop | scm::accept_shutdown;
  // "VYNNope" is not among the fake's services, so construction throws, and the warning is the
  // first log line.
  EXPECT_THROW(control::WService(fake, "VYNNope"), control::ServiceNotFoundError);
  // The lower-case name still finds "VYNAgent", and the lines name the display name, one per
  // accepted control: stop, then shutdown.
  control::WService(fake, "vynagent").infoctrl();
  EXPECT_THAT(log_lines(),
              ElementsAre(HasSubstr("[warning] config_manager: Error: The VYNNope service "
                                    "doesn't seem to exist."),
                          HasSubstr("[info] config_manager: The VYN Agent service can be stopped."),
                          HasSubstr("[info] config_manager: The VYN Agent service can be "
                                    "shutdown.")));
}

// Runs one restart of the fake agent service on the runner and waits for its end.
void restart(const std::shared_ptr<FakeServiceManagerApi>& fake) {
  control::Service service("agent", fake);
  std::promise<void> done;
  control::RestartRunner runner(
      {.update_status = [] {}, .begins = {}, .failed = {}, .finished = [&] { done.set_value(); }});
  // ASSERT_TRUE in a void helper returns from restart alone, so the calling test goes on and fails
  // at its expectations.
  ASSERT_TRUE(runner.start({&service}));
  done.get_future().wait();
}

TEST_F(ProgramLogTest, ReceivesEachRestartAndItsOutcome) {
  auto fake = std::make_shared<FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  // First restart: running, the stop request (ControlService 1) leaves it stopped, StartService
  // leaves it running, and the log ends with ": running".
  fake->states = {scm::running};
  fake->on_request("ControlService 1", {scm::stopped});
  fake->on_request("StartService", {scm::running});
  restart(fake);
  // Second restart: starting from stopped, StartService fails with error_service_disabled, and the
  // error line carries that reason.
  fake->states = {scm::stopped};
  fake->failures["StartService"] = scm::error_service_disabled;
  restart(fake);
  EXPECT_THAT(log_lines(),
              ElementsAre(HasSubstr("[info] config_manager: restart of VYNAgent begins"),
                          HasSubstr("[info] config_manager: restart of VYNAgent: running"),
                          HasSubstr("restart of VYNAgent begins"),
                          AllOf(HasSubstr("[error] config_manager: restart of VYNAgent failed: "),
                                HasSubstr("disabled"))));
}

// Secret values that a save handles and that must never reach the log.
struct Secret {
  const char* key;
  const char* old_value;
  const char* new_value;
};
// The values hold spaces, ';', '{', '}' and '=', and each old and new value is searched for in the
// whole log text.
constexpr Secret secrets[] = {
    {"password", "old-Agent-Key-7731", "new-Agent-Key-9902"},
    {"db_password", "old Db;Pass{word}", "new Db;Pass=word 42"},
};

class SaveLogTest : public ProgramLogTest {
 protected:
  SaveLogTest() {
    // The status key sits in DEFAULT and the secrets' old values in dbStore, so both sections hold
    // something that must stay out of the log.
    std::string settings =
        "[DEFAULT]\nstatus_authkey = Status-Key-5150\n\n[dbStore]\nid = 42\n"
        "db_host = sql01\ndb_database = Retail\ndb_user = agent\n";
    for (const Secret& secret : secrets) {
      settings += std::string(secret.key) + " = " + secret.old_value + "\n";
    }
    file = folder.write("config.ini", settings);
    // Built only after the file is written; the model edits section "dbStore".
    config.emplace(service::ConfigLocation::for_file(file));
    model.emplace(*config, "dbStore");
  }

  // Searches the raw log text rather than single lines, and names the key on failure.
  void expect_no_secret_in_log() const {
    const std::string log = log_text();
    EXPECT_THAT(log, Not(HasSubstr("Status-Key-5150")));
    for (const Secret& secret : secrets) {
      EXPECT_THAT(log, Not(HasSubstr(secret.old_value))) << secret.key;
      EXPECT_THAT(log, Not(HasSubstr(secret.new_value))) << secret.key;
    }
  }

  std::string file;
  std::optional<service::Config> config;
  std::optional<service::AgentModel> model;
};

TEST_F(SaveLogTest, NamesTheChangedKeysAndTheRenameNeverAValue) {
  model->set("db_host", "sql02");
  for (const Secret& secret : secrets) model->set(secret.key, secret.new_value);
  // Setting "name" is logged as the section rename to dbShop, not as a changed key; the changed
  // keys appear in the order they were set.
  model->set("name", "Shop");
  service::save_changes_logged(*config, *model);
  EXPECT_THAT(log_lines(), ElementsAre(HasSubstr("[info] config_manager: saved " + file +
                                                 ": changed db_host, password, db_password; "
                                                 "section dbStore renamed to dbShop")));
  expect_no_secret_in_log();
}

TEST_F(SaveLogTest, SaysThatChangesMadeElsewhereWereKeptNeverAValue) {
  // A second Config on the same file changes db_password after config read the file; the save
  // keeps that change and logs only that changes were kept, with no value.
  service::Config other(service::ConfigLocation::for_file(file));
  service::update_settings_file(other, [](service::IniDocument& document) {
    document.set("dbStore", "db_password", "Rotated-Elsewhere-3141");
  });
  model->set("db_user", "agent2");
  service::save_changes_logged(*config, *model);
  EXPECT_THAT(log_lines(),
              ElementsAre(HasSubstr("[info] config_manager: saved " + file +
                                    ": changed db_user; the file had been changed elsewhere since "
                                    "it was read, and those changes were kept")));
  EXPECT_THAT(log_text(), Not(HasSubstr("Rotated-Elsewhere")));
  expect_no_secret_in_log();
}

TEST_F(SaveLogTest, ARefusedSaveIsLoggedWithItsReasonNeverAValue) {
  // This value makes the save throw; exactly one error line must follow, naming only the changed
  // key.
  model->set("db_password", "new-secret 100%");
  EXPECT_THROW(service::save_changes_logged(*config, *model), std::exception);
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("[error] config_manager: saving " + file +
                                  " failed (changed db_password): "));
  EXPECT_THAT(lines[0], Not(HasSubstr("new-secret")));
  expect_no_secret_in_log();
}

TEST_F(ProgramLogTest, TheStatusChannelLogsItsChangesOfStateNotEveryCycle) {
  remote::CycleResult connected;
  connected.figures.emplace();
  remote::CycleResult refused;
  refused.reason = "127.0.0.1:9854: the server refused the key";
  remote::CycleResult unreachable;
  unreachable.reason = "127.0.0.1:9854: connection refused";

  remote::StatusLog log;
  // Repeats of one result log nothing: unreachable twice gives one "no connection" line, connected
  // twice gives one "connected".
  log.saw(unreachable, false);
  log.saw(unreachable, false);
  log.saw(connected, false);
  log.saw(connected, false);
  // Unreachable after connected is reported as "connection lost", not as "no connection".
  log.saw(unreachable, false);
  // The refused result, passed with true, gives the line naming status_authkey, once for both
  // calls.
  log.saw(refused, true);
  log.saw(refused, true);
  EXPECT_THAT(log_lines(),
              ElementsAre(HasSubstr("[warning] config_manager: status channel: no connection: "
                                    "127.0.0.1:9854: connection refused"),
                          HasSubstr("[info] config_manager: status channel: connected"),
                          HasSubstr("[warning] config_manager: status channel: connection lost: "
                                    "127.0.0.1:9854: connection refused"),
                          HasSubstr("[warning] config_manager: status channel: the agent refused "
                                    "the key (status_authkey): 127.0.0.1:9854: the server "
                                    "refused the key")));
}

}  // namespace
}  // namespace vyn::test
