// The real config_manager program, started as its own process. With VYN_MESSAGE_BOXES=print it
// writes its message boxes to standard output instead of showing them.
#include "config_app/launcher.h"

#include <gmock/gmock.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "scripted_boxes.h"
#include "service/errors.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace vyn::test {
namespace {

using testing::HasSubstr;

const QString program = QStringLiteral(VYN_BINARY_DIR "/bin/config_manager");

// A data folder laid out as %ALLUSERSPROFILE%\Vynmark\Agent, holding `settings` as config.ini.
class DataFolder {
 public:
  // Without `settings` the folder holds no config.ini.
  explicit DataFolder(const char* settings) {
    std::filesystem::create_directories(dir_.path() / "Vynmark" / "Agent");
    settings_file_ = dir_.file("Vynmark/Agent/config.ini");
    if (settings) dir_.write("Vynmark/Agent/config.ini", settings);
    std::filesystem::create_directory(runtime_folder_);
    std::filesystem::permissions(runtime_folder_, std::filesystem::perms::owner_all);
  }
  const std::string& settings_file() const { return settings_file_; }

  // Starts config_manager on this folder with "noadmin" last. Its runtime folder is the data
  // folder's own, and with it its single-instance name: an instance running elsewhere on the
  // machine is not met.
  void start(QProcess& process) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ALLUSERSPROFILE"),
                       QString::fromStdString(dir_.path().string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QString::fromStdString(runtime_folder_.string()));
    environment.insert(QStringLiteral("VYN_MESSAGE_BOXES"), QStringLiteral("print"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("noadmin")});
    ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
  }

 private:
  TempDir dir_;
  std::string settings_file_;
  std::filesystem::path runtime_folder_ = dir_.path() / "run";
};

struct Finished {
  int status;
  std::string out;
};

Finished run_to_end(QProcess& process) {
  EXPECT_TRUE(process.waitForFinished(60000));
  return {process.exitCode(), process.readAllStandardOutput().toStdString()};
}

// Kills a process the test started, whatever happens to the test.
struct Reaper {
  QProcess& process;
  ~Reaper() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
};

TEST(LauncherTest, ASecondStartShowsTheBoxAndEndsWithZero) {
  DataFolder data(sample_settings);
  QProcess first;
  const Reaper reap_first{first};
  data.start(first);
  // The first instance holds the name once its window is up.
  std::string first_out;
  while (first_out.find("window: VYN Agent Configuration Manger\n") == std::string::npos) {
    ASSERT_TRUE(first.waitForReadyRead(60000)) << first_out;
    first_out += first.readAllStandardOutput().toStdString();
  }

  QProcess second;
  const Reaper reap_second{second};
  data.start(second);
  const Finished result = run_to_end(second);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.out,
      "error: VYN Agent Configuration Manager: The configuration manager is already running!\n");
  EXPECT_EQ(first.state(), QProcess::Running);
}

// config_manager.log beside config.ini.
std::string program_log(const DataFolder& data) {
  return platform::read_file(
             platform::join_path(platform::parent_path(data.settings_file()), "config_manager.log"))
      .value_or("");
}

// Where the log cannot be written, the window comes up all the same, and standard error says
// why. Nothing that another user planted at the log's name is written through.
TEST(LauncherTest, AnUnusableLogLeavesTheProgramWorking) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& log, const std::filesystem::path& outside)>
        plant;
    const char* why;
  };
  const std::vector<Case> cases{
      {"Folder", [](const auto& log, const auto&) { std::filesystem::create_directory(log); },
       "Is a directory"},
      {"Symlink",
       [](const auto& log, const auto& outside) { std::filesystem::create_symlink(outside, log); },
       "it is a symbolic link"},
      {"HardLink",
       [](const auto& log, const auto& outside) {
         std::filesystem::create_hard_link(outside, log);
       },
       "it has 2 links"},
  };
  for (const Case& c : cases) {
    DataFolder data(sample_settings);
    const std::filesystem::path folder = std::filesystem::path(data.settings_file()).parent_path();
    const std::filesystem::path outside = folder.parent_path() / "outside.txt";
    platform::replace_file_content(outside.string(), "not the log's\n");
    c.plant(folder / "config_manager.log", outside);
    QProcess process;
    const Reaper reap{process};
    data.start(process);
    std::string out;
    while (out.find("window: VYN Agent Configuration Manger\n") == std::string::npos) {
      ASSERT_TRUE(process.waitForReadyRead(60000)) << c.name << ": " << out;
      out += process.readAllStandardOutput().toStdString();
    }
    process.kill();
    process.waitForFinished(10000);
    EXPECT_THAT(process.readAllStandardError().toStdString(),
                HasSubstr("config_manager: no log: cannot open " +
                          (folder / "config_manager.log").string() + ": " + c.why))
        << c.name;
    EXPECT_EQ(platform::read_file(outside.string()), "not the log's\n") << c.name;
  }
}

struct StartupCase {
  const char* name;
  const char* settings;
  const char* problem;  // what the box names besides the file
};

class StartupFailure : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupFailure, ShowsTheProblemAndEndsWithOne) {
  DataFolder data(GetParam().settings);
  QProcess process;
  const Reaper reap{process};
  data.start(process);
  const Finished result = run_to_end(process);

  EXPECT_EQ(result.status, 1);
  const std::string expected =
      "error: VYN Agent Configuration Manager: The settings file cannot be used:\n" +
      data.settings_file() + "\n" + GetParam().problem;
  // (Before it, the service controller may have said on standard output that a service is
  // not installed.)
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("window:"), std::string::npos);
  // The same text in the program's own log, on one line.
  EXPECT_THAT(program_log(data), HasSubstr("[error] config_manager: The settings file cannot be "
                                           "used: | " +
                                           data.settings_file() + " | " + GetParam().problem));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(StartupCase{"Unparsable", "[dbStore]\nid = 1\nno key line here\n", "line 3: "},
                    StartupCase{"NoSettingsFile", nullptr, "the file is missing or cannot be read"},
                    StartupCase{"NoAgentSection", "[server]\nhost = example\n", "no agent section"},
                    StartupCase{"MissingKey",
                                "[dbStore]\nid = 1\npassword = p\ndb_database = d\ndb_user = u\n"
                                "db_password = q\n",
                                "no key 'db_host' in section 'dbStore'"},
                    StartupCase{
                        "IdNotAWholeNumber",
                        "[dbStore]\nid = forty-two\npassword = p\ndb_host = h\ndb_database = d\n"
                        "db_user = u\ndb_password = q\n",
                        "line 2: 'id' in section 'dbStore' is not"}),
    CaseName());

// What is no settings file in config.ini's place (a device behind a link, a file far too large)
// is named at once; the window does not read it until the memory runs out.
TEST(LauncherTest, ASettingsFileThatCannotBeReadSaysWhy) {
  const std::vector<std::pair<const char*, std::string>> cases{
      {"device", "is not a regular file"},
      {"huge", "is too large to read (21474836480 bytes; the limit is 16 MiB)"}};
  for (const auto& [kind, problem] : cases) {
    SCOPED_TRACE(kind);
    DataFolder data(nullptr);
    if (std::string_view(kind) == "device") {
      std::filesystem::create_symlink("/dev/zero", data.settings_file());
    } else {
      platform::replace_file_content(data.settings_file(), sample_settings);
      std::filesystem::resize_file(data.settings_file(), std::uintmax_t{20} << 30);
    }
    QProcess process;
    const Reaper reap{process};
    data.start(process);
    const Finished result = run_to_end(process);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out, HasSubstr("The settings file cannot be used:\n" + data.settings_file() +
                                      "\n" + problem));
  }
}

TEST(LauncherTest, StartupErrorTextNamesTheLineOfAFormatError) {
  TempDir dir;
  const std::string file = dir.write("config.ini", "[dbStore]\n");
  const service::IniFormatError error(file, 7, "a line of no known kind");
  EXPECT_EQ(app::startup_error_text(file, error).toStdString(),
            "The settings file cannot be used:\n" + file + "\nline 7: a line of no known kind");
  // Memory that ran out is said in words, not as "std::bad_alloc".
  EXPECT_EQ(app::startup_error_text(file, std::bad_alloc()).toStdString(),
            "The settings file cannot be used:\n" + file +
                "\nout of memory: the file is too large to read");
}

// A value the form cannot show, written by another program: the box names the file, the line,
// the section and key, and the command that mends it.
TEST(LauncherTest, AnUnusableFormValueIsNamedWithItsLineAndTheMend) {
  TempDir dir;
  const std::string file = dir.write(
      "config.ini",
      "[DEFAULT]\nstatus_port = 9854\n\n[dbStore]\nid = 4x2\npassword = k\ndb_host = h\n");
  const service::Config config(service::ConfigLocation::for_file(file));
  const auto text = app::unusable_form_value(config);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->toStdString(),
            "The settings file cannot be used:\n" + file +
                "\nline 5: 'id' in section 'dbStore' is not a whole number (an optional sign and "
                "decimal digits, from -9223372036854775808 to 9223372036854775807): '4x2'\n"
                "Mend it with: vynconfig set dbStore id VALUE\n(VALUE: a whole number (an "
                "optional sign and decimal digits, from -9223372036854775808 to "
                "9223372036854775807))");

  dir.write("config.ini", "[dbStore]\nid = 42\npassword = k\n");
  EXPECT_FALSE(app::unusable_form_value(service::Config(service::ConfigLocation::for_file(file))));
}

struct RelaunchCase {
  const char* name;
  bool started;
  const char* error;  // plain text: GCC 12 -O3 warns of a string in these aggregates
  int status;
  std::vector<ShownBox> boxes;
};

class Relaunch : public testing::TestWithParam<RelaunchCase> {};

TEST_P(Relaunch, GivesUpTheNameFirstAndReportsAFailure) {
  const char* name = "vyn_config_manager_relaunch_test";
  platform::SingleInstance instance(name);
  ASSERT_FALSE(instance.already_running());
  ScriptedBoxes boxes;
  std::string parameters;
  bool name_was_free = false;

  const int status =
      app::start_elevated(instance, {"config_manager", "one", "noadmin", "two"}, boxes,
                          [&](const std::string&, const std::string& given) {
                            parameters = given;
                            name_was_free = !platform::SingleInstance(name).already_running();
                            return platform::RelaunchResult{GetParam().started, GetParam().error};
                          });

  EXPECT_TRUE(name_was_free);
  EXPECT_TRUE(parameters.ends_with(" one noadmin two asadmin")) << parameters;
  EXPECT_EQ(status, GetParam().status);
  EXPECT_EQ(boxes.shown(), GetParam().boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Relaunch,
    testing::Values(RelaunchCase{"Started", true, "", 0, {}},
                    RelaunchCase{
                        "Declined",
                        false,
                        "the user declined",
                        1,
                        {{"error", "VYN Agent Configuration Manager",
                          "The configuration manager needs administrator rights and could not be "
                          "started with them.",
                          "the user declined"}}}),
    CaseName());

}  // namespace
}  // namespace vyn::test
