// The Ansible module as Ansible runs it: an arguments file in, one JSON object out.
#include "tools/ansible_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/environment.h"
#include "platform/system_info.h"
#include "support/fake_service_manager_api.h"
#include "support/replace_all.h"
#include "support/temp_dir.h"

namespace vyn::tools {
namespace {

using nlohmann::json;
namespace scm = platform::scm;

// The file each test starts from. topsecret and dbsecret are secrets that must never appear in the
// module's output, and db_host = sql01 is the value most cases change to sql02.
constexpr std::string_view settings =
    "[DEFAULT]\nstatus_authkey = topsecret\n\n[dbStore]\nid = 42\ndb_host = sql01\n"
    "db_password = dbsecret\n";

// One table case: the arguments file's text and the expected status and JSON result, both holding
// placeholders, plus whether config.ini must differ from settings afterwards.
struct ModuleCase {
  const char* name;
  std::string arguments;
  int status;
  json result;  // with the placeholders of ModuleRun::with_paths
  bool written;
};

// Lets GoogleTest print a failing case by its name.
void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.name; }

// Each test gets its own TempDir holding a fresh config.ini; dir_ is declared first so the members
// after it can be initialised from it.
class ModuleRun : public testing::Test {
 protected:
  test::TempDir dir_;
  std::string path_ = dir_.write("config.ini", settings);
  // Only the path is set here; run writes the file anew each time.
  std::string arguments_file_ = dir_.file("args");

  // "{path}" is config.ini's path, "{args}" the arguments file's, both as they stand inside a
  // JSON string (a Windows path's backslashes escaped).
  std::string with_paths(const std::string& text) const {
    // Replaces {path}, {args} and {host} with JSON-escaped text, so they may sit inside JSON
    // strings; replace_all resumes after each inserted text, so an inserted value is never
    // expanded again.
    return test::replace_all(test::replace_all(test::replace_all(text, "{path}", in_json(path_)),
                                               "{args}", in_json(arguments_file_)),
                             "{host}", in_json(platform::host_name()));
  }

  static std::string in_json(const std::string& text) {
    // dump gives the quoted, escaped JSON string; dropping the first and last characters leaves
    // only the escaped contents, so C:\a becomes C:\\a.
    const std::string quoted = json(text).dump();
    return quoted.substr(1, quoted.size() - 2);
  }

  std::pair<int, std::string> run(const std::string& arguments,
                                  const ServiceManagerFactory& services = {}) {
    // The arguments file's path is the module's only command-line argument, and its standard
    // output is captured; an empty factory is passed when a test gives none.
    const std::string file = dir_.write("args", with_paths(arguments));
    std::ostringstream out;
    const int status = run_ansible_module({file}, out, services);
    return {status, out.str()};
  }
};

class AnsibleModule : public ModuleRun, public testing::WithParamInterface<ModuleCase> {};

TEST_P(AnsibleModule, AnswersItsArgumentsFileWithOneJsonObject) {
  const ModuleCase& module = GetParam();
  const auto [status, out] = run(module.arguments);
  EXPECT_EQ(status, module.status);
  // The only newline must be the output's last character: one object on one line.
  ASSERT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
  // The expected result is dumped and then filled in, so a placeholder inside any string, such as
  // a diff header, becomes the real path.
  EXPECT_EQ(json::parse(out), json::parse(with_paths(module.result.dump()))) << out;
  // Compares the file's text with the original, so a write that left the same bytes would not
  // count as written.
  EXPECT_EQ(dir_.read("config.ini") != settings, module.written);
  // s3cret is the password some cases pass in the arguments; no case may echo it or either of the
  // file's secrets.
  for (const char* secret : {"topsecret", "dbsecret", "s3cret"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

// The expected record of changing db_host in dbStore, shared by several cases.
const json store_host_change = {
    {"section", "dbStore"}, {"key", "db_host"}, {"before", "sql01"}, {"after", "sql02"}};
// A secret's change shows the mask on both sides, never the values.
const json password_change = {
    {"section", "dbStore"}, {"key", "db_password"}, {"before", "********"}, {"after", "********"}};

// Each case's name becomes its test name. The expected results show "@agent" addressing the file's
// dbStore section, check mode reporting a change without writing, and every failing case leaving
// config.ini unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsibleModule,
    testing::Values(
        ModuleCase{"Changes",
                   R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": "{path}",
                       "_ansible_check_mode": false, "_ansible_verbosity": 0})",
                   0,
                   {{"changed", true},
                    {"changes", {store_host_change}},
                    {"restarted", json::array()},
                    {"msg", "changed [dbStore] db_host"}},
                   true},
        ModuleCase{"AsksForWhatIsStored",
                   R"({"settings": {"dbStore": {"db_host": "sql01", "id": 42}}, "path": "{path}",
                       "restart": "both", "_ansible_diff": true})",
                   0,
                   {{"changed", false},
                    {"changes", json::array()},
                    {"diff",
                     {{"before_header", "{path}"},
                      {"after_header", "{path}"},
                      {"before", ""},
                      {"after", ""}}},
                    {"restarted", json::array()},
                    {"msg", "every value asked for is stored already"}},
                   false},
        ModuleCase{
            "CheckModeShowsTheMaskedDiffAndWritesNothing",
            R"({"settings": {"@agent": {"db_host": "sql02", "db_password": "s3cret"},
                                    "extra": {"note": "7"}},
                       "path": "{path}", "restart": "agent",
                       "_ansible_check_mode": true, "_ansible_diff": true})",
            0,
            {{"changed", true},
             {"changes",
              {store_host_change,
               password_change,
               {{"section", "extra"}, {"key", "note"}, {"before", nullptr}, {"after", "7"}}}},
             {"diff",
              {{"before_header", "{path}"},
               {"after_header", "{path}"},
               {"before", "[dbStore]\ndb_host = sql01\ndb_password = ********\n"},
               {"after",
                "[dbStore]\ndb_host = sql02\ndb_password = ******** (changed)\n"
                "[extra]\nnote = 7\n"}}},
             {"restarted", json::array()},
             {"msg", "would change [dbStore] db_host, [dbStore] db_password, [extra] note"},
             {"warnings", {"the service VYNAgent is not installed on {host}; not restarted"}}},
            false},
        ModuleCase{"ARefusedValueFailsNamingIt",
                   R"({"settings": {"DEFAULT": {"status_port": "0"}, "@agent": {"db_host": "x"}},
                       "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "{path}: 'status_port' in section 'DEFAULT' is not a TCP port (a whole number "
                     "from 1 to 65535): '0'"}},
                   false},
        ModuleCase{"ASecretIsNeverDescribed",
                   R"({"settings": {"@agent": {"db_password": "s3cret%(x)s"}}, "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "cannot expand 'db_password' in section 'dbStore' of {path}; a value may "
                     "hold \"%%\" for a percent sign and \"%(name)s\" for the value of another "
                     "key of its section or of DEFAULT, without a loop"}},
                   false},
        ModuleCase{"ABooleanValue",
                   R"({"settings": {"DEFAULT": {"debug": true}}, "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "'debug' in section 'DEFAULT': a value must be a string or a number, not a "
                     "boolean (write the word the agent reads as a string: \"yes\", \"no\", "
                     "\"true\", \"false\", ...)"}},
                   false},
        ModuleCase{"AnUnknownParameter",
                   R"({"settings": {}, "restart_all": true, "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "unsupported parameter 'restart_all' (the module takes settings, remove, "
                     "restart, path, create and backup)"}},
                   false},
        ModuleCase{"AnUnknownRestart",
                   R"({"settings": {}, "restart": "all", "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg", "restart must be none, agent, monitor or both, not 'all'"}},
                   false},
        ModuleCase{
            "NoSettings",
            R"({"path": "{path}"})",
            1,
            {{"failed", true},
             {"changed", false},
             {"msg",
              "missing required argument: settings (or remove, or restart alone, to restart the "
              "services)"}},
            false},
        ModuleCase{"ARestartAloneInCheckMode",
                   R"({"restart": "both", "_ansible_check_mode": true})",
                   0,
                   {{"changed", false},
                    {"restarted", json::array()},
                    {"msg", "no service to restart is installed"},
                    {"warnings",
                     {"the service VYNAgent is not installed on {host}; not restarted",
                      "the service VYNMonitor is not installed on {host}; not restarted"}}},
                   false},
        // What the module refuses writes nothing: the mask read back from `get` or `dump` as a
        // secret's value, a section that differs from one in the file only in letter case, a
        // new agent section without the keys the agent requires.
        ModuleCase{"TheMaskAsASecret",
                   R"({"settings": {"@agent": {"db_host": "sql02", "db_password": "********"},
                                    "DEFAULT": {"status_authkey": "********"}},
                       "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "{path}: 'db_password' in section 'dbStore' is secret, and ******** is the "
                     "mask shown in its place, not its value: give the real value (vynconfig get "
                     "and dump print it with --show-secrets)\n{path}: 'status_authkey' in section "
                     "'DEFAULT' "
                     "is secret, and ******** is the mask shown in its place, not its value: give "
                     "the real value (vynconfig get and dump print it with --show-secrets)"}},
                   false},
        ModuleCase{
            "ASectionThatDiffersOnlyInCase",
            R"({"settings": {"dbstore": {"db_host": "sql02"}}, "path": "{path}"})",
            1,
            {{"failed", true},
             {"changed", false},
             {"msg",
              "{path}: section 'dbstore' differs from the existing section 'dbStore' only in "
              "letter case; section names are told apart by case, so this would make a "
              "second section: give the existing name"}},
            false},
        ModuleCase{"AnIncompleteNewAgentSection",
                   R"({"settings": {"dbNew": {"id": "7", "db_host": "sql02"}},
                       "path": "{path}"})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg",
                     "{path}: the new agent section 'dbNew' would lack the keys password, "
                     "db_database, "
                     "db_user, db_password, which the agent requires"}},
                   false},
        ModuleCase{"ArgumentsThatAreNotJson",
                   R"({"settings": {"@agent": {"db_password": s3cret}}})",
                   1,
                   {{"failed", true},
                    {"changed", false},
                    {"msg", "{args}: the arguments are not valid JSON"}},
                   false}),
    [](const testing::TestParamInfo<ModuleCase>& param) { return std::string(param.param.name); });

// A service manager that holds a running VYNAgent (and no VYNMonitor), which restarts.
std::shared_ptr<test::FakeServiceManagerApi> running_agent() {
  // The fake lists only VYNAgent, so the module finds VYNMonitor not installed.
  const auto fake = std::make_shared<test::FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  // Queries report the service running; a stop (control code 1) and a start are each answered with
  // the states a restart passes through.
  fake->answer({scm::running});
  fake->on_request("ControlService 1", {scm::stop_pending, scm::stopped});
  fake->on_request("StartService", {scm::start_pending, scm::running});
  return fake;
}

// A change restarts the services in the window's order; a service that is not installed is left
// alone with a warning.
TEST_F(ModuleRun, AChangeRestartsTheServicesThatAreInstalled) {
  const auto fake = running_agent();
  // The factory ignores its LineWriter and hands out the same fake on every run, so the request
  // counts add up across the three runs below.
  const ServiceManagerFactory services = [&](platform::LineWriter) { return fake; };
  const std::string arguments =
      R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": "{path}", "restart": "both"})";

  auto [status, out] = run(arguments, services);
  EXPECT_EQ(status, 0);
  json result = json::parse(out);
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["restarted"], json::array({"VYNAgent"}));
  EXPECT_EQ(result["msg"], "changed [dbStore] db_host; restarted VYNAgent");
  EXPECT_EQ(result["warnings"], json::array({"the service VYNMonitor is not installed on " +
                                             platform::host_name() + "; not restarted"}));
  // A restart is one stop and one start of VYNAgent.
  EXPECT_EQ(fake->count("ControlService 1"), 1);
  EXPECT_EQ(fake->count("StartService"), 1);

  // Nothing changed: nothing restarted.
  std::tie(status, out) = run(arguments, services);
  // config.ini already holds sql02 from the first run, so nothing changes and StartService stays
  // at one.
  result = json::parse(out);
  EXPECT_EQ(result["changed"], false);
  EXPECT_EQ(result["restarted"], json::array());
  EXPECT_EQ(fake->count("StartService"), 1);

  // Without settings, a handler's restart.
  std::tie(status, out) = run(R"({"restart": "agent"})", services);
  // A restart alone counts as a change, and it starts the service a second time.
  result = json::parse(out);
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["msg"], "restarted VYNAgent");
  EXPECT_EQ(fake->count("StartService"), 2);
}

// Check mode tells what the real run then does: the installed services would restart, the
// others are the same warnings; nothing is restarted or written.
TEST_F(ModuleRun, CheckModePredictsTheRealRun) {
  const auto fake = running_agent();
  const ServiceManagerFactory services = [&](platform::LineWriter) { return fake; };
  const std::string settings_part = R"("settings": {"@agent": {"db_host": "sql02"}}, )";
  // Both a change with a restart and a restart alone must be predicted exactly.
  for (const bool with_settings : {true, false}) {
    const std::string arguments = "{" + (with_settings ? settings_part : std::string()) +
                                  R"("path": "{path}", "restart": "both")";
    // Taking the start count before the check run shows that the check run starts nothing.
    const auto starts = fake->count("StartService");
    auto [status, out] = run(arguments + R"(, "_ansible_check_mode": true})", services);
    EXPECT_EQ(status, 0);
    const json predicted = json::parse(out);
    EXPECT_EQ(fake->count("StartService"), starts);
    std::tie(status, out) = run(arguments + "}", services);
    const json done = json::parse(out);
    EXPECT_EQ(predicted["changed"], true);
    EXPECT_EQ(predicted["changed"], done["changed"]);
    EXPECT_EQ(predicted["warnings"], done["warnings"]);
    EXPECT_EQ(predicted["restarted"], json::array());
    // Only the real run restarts; the check run lists nothing as restarted.
    EXPECT_EQ(done["restarted"], json::array({"VYNAgent"}));
    const std::string would = with_settings ? "would change [dbStore] db_host; " : "";
    // First pass: "would change [dbStore] db_host; would restart VYNAgent"; second pass: "would
    // restart VYNAgent".
    EXPECT_EQ(predicted["msg"], would + "would restart VYNAgent");
    // Puts back sql01 so the next pass begins from the same file.
    dir_.write("config.ini", settings);
  }
}

// `path` as Ansible's path type expands it: the home folder and variables.
TEST_F(ModuleRun, ExpandsThePathAsAnsiblesPathType) {
  // HOME where the separator is '/', USERPROFILE otherwise; its old value is kept for restoring at
  // the end.
  const std::string home_variable = platform::path_separator() == '/' ? "HOME" : "USERPROFILE";
  const std::string home = platform::expand_environment("%" + home_variable + "%");
  // Both the home folder and VYN_TEST_FOLDER point at dir_, so all three path forms below name the
  // same config.ini.
  platform::set_environment(home_variable, dir_.path().string());
  platform::set_environment("VYN_TEST_FOLDER", dir_.path().string());
  const std::string sep(1, platform::path_separator());
  const auto outcome = [&](const std::string& path) {
    return json::parse(
        run(R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": ")" + in_json(path) + "\"}")
            .second);
  };
  // The first form writes sql02; the variable forms then find it stored and report no change,
  // which shows they reached the same file.
  EXPECT_EQ(outcome("~" + sep + "config.ini")["changed"], true);
  EXPECT_EQ(outcome("$VYN_TEST_FOLDER" + sep + "config.ini")["changed"], false);
  EXPECT_EQ(outcome("${VYN_TEST_FOLDER}" + sep + "config.ini")["changed"], false);
  // A folder that is not there is named as such (not as the lock file beside config.ini).
  EXPECT_EQ(
      outcome("$VYN_TEST_FOLDER" + sep + "none" + sep + "config.ini")["msg"],
      dir_.file("none") + sep + "config.ini: the folder " + dir_.file("none") + " does not exist");
  // Restored before the final check, so later tests see the original environment.
  platform::set_environment(home_variable, home);
  platform::unset_environment("VYN_TEST_FOLDER");
  EXPECT_NE(dir_.read("config.ini").find("db_host = sql02"), std::string::npos);
}

// An arguments file in UTF-16 with its byte-order mark is read; one in UTF-32 is named as such.
TEST_F(ModuleRun, ReadsAnArgumentsFileInUtf16) {
  const std::string arguments =
      with_paths(R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": "{path}"})");
  // UTF-16LE: the byte-order mark FF FE, then each ASCII character followed by a zero byte, so '{'
  // becomes 7B 00.
  std::string utf16 = "\xFF\xFE";
  for (const char c : arguments) utf16 += std::string{c, '\0'};
  std::ostringstream out;
  EXPECT_EQ(run_ansible_module({dir_.write("args", utf16)}, out), 0) << out.str();
  EXPECT_EQ(json::parse(out.str())["changed"], true);

  std::ostringstream refused;
  // FF FE 00 00 is the UTF-32LE byte-order mark, followed by '{' in four bytes; the length 8 is
  // given because the text holds zero bytes.
  EXPECT_EQ(
      run_ansible_module({dir_.write("args", std::string("\xFF\xFE\0\0{\0\0\0", 8))}, refused), 1);
  EXPECT_EQ(json::parse(refused.str())["msg"],
            arguments_file_ + ": the text is UTF-32; save it as UTF-8 or UTF-16");
}

// Settings written before a restart failed stay written, and the result says both.
TEST_F(ModuleRun, AFailedRestartReportsTheChangeBesideTheFailure) {
  const auto fake = std::make_shared<test::FakeServiceManagerApi>();
  fake->services = {{"VYNAgent", "VYN Agent", {}}};
  // The service reports stopped and StartService fails, so the restart fails after the settings
  // have been written.
  fake->answer({scm::stopped});
  fake->failures["StartService"] = 1058;  // disabled
  const auto [status, out] =
      run(R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": "{path}", "restart": "agent"})",
          [&](platform::LineWriter) { return fake; });
  EXPECT_EQ(status, 1);
  const json result = json::parse(out);
  EXPECT_EQ(result["failed"], true);
  EXPECT_EQ(result["changed"], true);
  EXPECT_EQ(result["changes"], json::array({store_host_change}));
  // find returning 0 checks that the message begins with this text.
  EXPECT_EQ(result["msg"].get<std::string>().find("the restart of VYNAgent failed: "), 0U)
      << result["msg"];
}

// A disabled service is never stopped: the restart is refused and the task changed nothing. A
// service that was stopped and then would not start has been changed.
TEST_F(ModuleRun, ARestartTellsWhetherItTookTheServiceDown) {
  // Two restarts of a running VYNAgent: one its start type forbids, and one whose stop succeeds
  // but whose start fails.
  struct Case {
    const char* name;
    std::uint32_t start_value;
    std::optional<std::uint32_t> start_failure;
    bool changed;
    const char* msg;
  };
  for (const Case& restart :
       {Case{"disabled", scm::disabled, std::nullopt, false,
             "the service VYNAgent is disabled (its start type), so it could not be started "
             "again: it is not restarted"},
        Case{"refused start", scm::demand_start, scm::error_access_denied, true,
             "the restart of VYNAgent failed: the service VYNAgent was stopped for the restart "
             "and could not be started again: StartService"}}) {
    const auto fake = std::make_shared<test::FakeServiceManagerApi>();
    fake->services = {{"VYNAgent", "VYN Agent", {}}};
    fake->answer({scm::running});
    // For disabled the test expects no stop request at all; for demand_start it expects one stop,
    // after which the failing start leaves the task changed.
    fake->start_value = restart.start_value;
    fake->on_request("ControlService 1", {scm::stopped});
    if (restart.start_failure) fake->failures["StartService"] = *restart.start_failure;
    const auto [status, out] =
        run(R"({"restart": "agent"})", [&](platform::LineWriter) { return fake; });
    EXPECT_EQ(status, 1) << restart.name;
    const json result = json::parse(out);
    EXPECT_EQ(result["failed"], true) << restart.name;
    EXPECT_EQ(result["changed"], restart.changed) << restart.name;
    EXPECT_EQ(result["msg"].get<std::string>().find(restart.msg), 0U) << result["msg"];
    EXPECT_EQ(fake->count("ControlService 1"), restart.changed ? 1 : 0) << restart.name;
  }
}

// A path that names no file is refused, once, naming it; with create: true the file is made,
// its owner's alone.
TEST_F(ModuleRun, AMissingFileIsMadeOnlyWhenAskedFor) {
  const std::string absent = dir_.file("absent.ini");
  // A new section with id, password, db_host, db_database, db_user and db_password: the keys whose
  // absence makes the module refuse an incomplete new agent section.
  const std::string new_agent =
      R"("dbNew": {"id": "1", "password": "k", "db_host": "h", "db_database": "d",
                   "db_user": "u", "db_password": "p"})";
  const std::string at_absent = R"(, "path": ")" + in_json(absent) + "\"";
  // This run has no create: true, so the module refuses and must not make the file.
  auto [status, out] =
      run(R"({"settings": {"@agent": {"id": "1"}, )" + new_agent + "}" + at_absent + "}");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(json::parse(out)["msg"], absent + ": the file does not exist");
  EXPECT_FALSE(std::filesystem::exists(absent));

  std::tie(status, out) =
      run(R"({"settings": {)" + new_agent + "}" + at_absent + R"(, "create": true})");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(json::parse(out)["changed"], true);
  ASSERT_TRUE(std::filesystem::exists(absent));
#ifndef _WIN32
  // Only owner read and write, so the new file is its owner's alone.
  EXPECT_EQ(std::filesystem::status(absent).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

// remove: a key goes, then is unchanged; a key the agent requires in an agent section stays.
TEST_F(ModuleRun, RemoveIsIdempotentAndKeepsRequiredKeys) {
  // note = x is appended after the last section, dbStore, so "@agent" finds it there.
  dir_.write("config.ini", std::string(settings) + "note = x\n");
  const std::string remove_note = R"({"remove": {"@agent": ["note"]}, "path": "{path}"})";
  auto [status, out] = run(remove_note);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(json::parse(out)["changed"], true);
  // A removed key is recorded with after null.
  EXPECT_EQ(
      json::parse(out)["changes"],
      json::parse(R"([{"section": "dbStore", "key": "note", "before": "x", "after": null}])"));
  EXPECT_EQ(dir_.read("config.ini").find("note"), std::string::npos);
  // The same removal again finds nothing to remove: unchanged, status 0.
  std::tie(status, out) = run(remove_note);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(json::parse(out)["changed"], false);

  const std::string before = dir_.read("config.ini");
  std::tie(status, out) = run(R"({"remove": {"dbStore": ["db_host"]}, "path": "{path}"})");
  // db_host is required in an agent section, so the removal is refused and the file keeps every
  // byte.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      json::parse(out)["msg"],
      path_ + ": agent section 'dbStore' would lack the key db_host, which the agent requires");
  EXPECT_EQ(dir_.read("config.ini"), before);
}

// backup: true keeps the file as it was beside it, named in backup_file; nothing to change, no
// copy.
TEST_F(ModuleRun, BackupKeepsTheFileAsItWas) {
  const std::string arguments =
      R"({"settings": {"@agent": {"db_host": "sql02"}}, "path": "{path}", "backup": true})";
  auto [status, out] = run(arguments);
  EXPECT_EQ(status, 0) << out;
  const json result = json::parse(out);
  ASSERT_TRUE(result.contains("backup_file")) << out;
  const std::string backup = result["backup_file"];
  // The backup's name begins with config.ini's path and a dot, and ends with .bak.
  EXPECT_EQ(backup.rfind(path_ + ".", 0), 0U) << backup;
  EXPECT_TRUE(backup.ends_with(".bak")) << backup;
  // Reading it by file name through dir_ also shows the backup lies in the same folder, and its
  // content is the original settings.
  EXPECT_EQ(dir_.read(std::filesystem::path(backup).filename().string()), std::string(settings));
  std::tie(status, out) = run(arguments);
  // The second run changes nothing, so no backup is made and backup_file is absent.
  EXPECT_FALSE(json::parse(out).contains("backup_file")) << out;
}

}  // namespace
}  // namespace vyn::tools
