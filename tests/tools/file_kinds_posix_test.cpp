// The vynconfig program against things that stand where config.ini or a log should be: a FIFO, a
// device, a link out of the data folder, a file far too large. Each is refused at once with an
// error naming the file; nothing waits for ever, reads without end or follows a link out.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/files.h"
#include "support/case_name.h"
#include "support/child_process_posix.h"
#include "support/temp_dir.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view settings =
    "[DEFAULT]\nstatus_port = 1\n\n[dbStore]\nid = 1\npassword = Agent-Key-7731\n"
    "db_host = sql01\ndb_database = Retail\ndb_user = agent\ndb_password = Db-Pass-42\n";
// What a link out of the folder leads to; it must never reach a bundle.
constexpr std::string_view outside_marker = "SHADOW-LINE-4711";
// Sparse: it costs no disk.
constexpr std::uintmax_t huge_size = std::uintmax_t{20} << 30;

enum class Kind { fifo, device_link, link_out, hard_link_out, huge };

// An exit status that is not looked at.
constexpr int any_status = -1;

struct KindCase {
  const char* name;
  Kind kind;
  const char* file;  // in the data folder
  std::vector<std::string> command;
  int status;
  // Expected in the standard error, "{}" standing for the file's path.
  const char* error;
};

// Every entry of a ZIP archive, one after the other (Python's reader, not ours).
std::string zip_contents(const std::string& zip) {
  const test::ChildRun run =
      test::run_program({"/usr/bin/python3", "-c",
                         "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "sys.stdout.buffer.write(b''.join(z.read(n) for n in z.namelist()))\n",
                         zip});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

std::string with_path(std::string text, const std::string& path) {
  const std::size_t at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

// A data folder with config.ini and the agent's logs, and a file outside it.
class DataFolder : public testing::Test {
 protected:
  test::TempDir root;
  fs::path folder = root.path() / "Agent";
  std::string settings_file = (folder / "config.ini").string();

  void SetUp() override {
    fs::create_directory(folder);
    std::ofstream(settings_file) << settings;
    std::ofstream(folder / "agent.log") << "2026-01-01 agent started\n";
    std::ofstream(folder / "monitor.log") << "2026-01-01 monitor started\n";
    std::ofstream(root.path() / "shadow") << "[dbStore]\nnote = " << outside_marker << "\n";
  }

  // Puts the case's kind of file in place of `path`.
  void make(Kind kind, const fs::path& path) {
    fs::remove(path);
    switch (kind) {
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Kind::device_link:
        fs::create_symlink("/dev/zero", path);
        break;
      case Kind::link_out:
        fs::create_symlink(root.path() / "shadow", path);
        break;
      case Kind::hard_link_out:
        fs::create_hard_link(root.path() / "shadow", path);
        break;
      case Kind::huge:
        std::ofstream(path) << settings;
        fs::resize_file(path, huge_size);
        break;
    }
  }

  // What stands at `path` now, to tell that nothing replaced it.
  static std::string kind_of(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
    if (fs::is_fifo(status)) return "fifo";
    return "file of " + std::to_string(fs::file_size(path)) + " bytes";
  }
};

class FileKinds : public DataFolder, public testing::WithParamInterface<KindCase> {};

TEST_P(FileKinds, AreRefusedAtOnceNamingTheFile) {
  const KindCase& c = GetParam();
  const fs::path path = folder / c.file;
  make(c.kind, path);
  const std::string before = kind_of(path);
  const std::string zip = (root.path() / "out.zip").string();

  std::vector<std::string> argv{VYN_VYNCONFIG, "--file", settings_file};
  for (const std::string& word : c.command) argv.push_back(word == "OUT" ? zip : word);
  const test::ChildRun run = test::run_program(argv);

  ASSERT_FALSE(run.timed_out) << "vynconfig still ran after a minute: " << run.err;
  if (c.status != any_status) {
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
  }
  const std::string error = with_path(c.error, path.string());
  EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
  EXPECT_EQ(kind_of(path), before);
  EXPECT_EQ(platform::read_file((root.path() / "shadow").string()),
            "[dbStore]\nnote = " + std::string(outside_marker) + "\n");
  if (c.command.front() == "bundle") {
    ASSERT_TRUE(fs::exists(zip));
    const std::string contents = zip_contents(zip);
    EXPECT_EQ(contents.find(outside_marker), std::string::npos);
    // The manifest names the part left out ("not gathered: NAME: REASON") with the reason.
    const std::string reason = error.substr(error.find(": ", error.find(": ") + 2) + 2);
    EXPECT_NE(contents.find(reason), std::string::npos) << reason;
  }
}

const std::vector<std::string> check{"check"};
const std::vector<std::string> get{"get", "dbStore", "id"};
const std::vector<std::string> set{"set", "dbStore", "id", "7"};
const std::vector<std::string> bundle{"bundle", "OUT"};
// With the file unread, the status channel's defaults are tried: whether an agent answers there
// depends on the machine, so its exit status is not looked at.
const std::vector<std::string> status_command{"status"};
constexpr const char* not_regular = "{}: is not a regular file";
constexpr const char* too_large =
    "{}: is too large to read (21474836480 bytes; the limit is 16 MiB)";

INSTANTIATE_TEST_SUITE_P(
    Settings, FileKinds,
    testing::Values(
        KindCase{"FifoCheck", Kind::fifo, "config.ini", check, 1, not_regular},
        KindCase{"FifoGet", Kind::fifo, "config.ini", get, 1, not_regular},
        KindCase{"FifoSet", Kind::fifo, "config.ini", set, 1, not_regular},
        KindCase{"FifoStatus", Kind::fifo, "config.ini", status_command, any_status, not_regular},
        KindCase{"DeviceStatus", Kind::device_link, "config.ini", status_command, any_status,
                 not_regular},
        KindCase{"FifoBundle", Kind::fifo, "config.ini", bundle, 0,
                 "not gathered: config.ini: {}: is not a regular file"},
        KindCase{"DeviceCheck", Kind::device_link, "config.ini", check, 1, not_regular},
        KindCase{"DeviceGet", Kind::device_link, "config.ini", get, 1, not_regular},
        KindCase{"DeviceSet", Kind::device_link, "config.ini", set, 1, not_regular},
        KindCase{"DeviceBundle", Kind::device_link, "config.ini", bundle, 0,
                 "not gathered: config.ini: {}: is a symbolic link, which is not followed"},
        KindCase{"LinkOutBundle", Kind::link_out, "config.ini", bundle, 0,
                 "not gathered: config.ini: {}: is a symbolic link, which is not followed"},
        KindCase{"HugeCheck", Kind::huge, "config.ini", check, 1, too_large},
        KindCase{"HugeGet", Kind::huge, "config.ini", get, 1, too_large},
        KindCase{"HugeSet", Kind::huge, "config.ini", set, 1, too_large},
        KindCase{"HugeBundle", Kind::huge, "config.ini", bundle, 0,
                 "not gathered: config.ini: {}: is too large to read (21474836480 bytes"}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Logs, FileKinds,
    testing::Values(
        KindCase{"FifoAgentLogBundle", Kind::fifo, "agent.log", bundle, 0,
                 "not gathered: logs/agent.log: {}: is not a regular file"},
        KindCase{"DeviceAgentLogBundle", Kind::device_link, "agent.log", bundle, 0,
                 "not gathered: logs/agent.log: {}: is a symbolic link, which is not followed"},
        KindCase{"LinkOutAgentLogBundle", Kind::link_out, "agent.log", bundle, 0,
                 "not gathered: logs/agent.log: {}: is a symbolic link, which is not followed"},
        KindCase{"LinkOutMonitorLogBundle", Kind::link_out, "monitor.log", bundle, 0,
                 "not gathered: logs/monitor.log: {}: is a symbolic link, which is not followed"},
        // The program's own log, written with --log: the command goes on without it.
        KindCase{"FifoProgramLogCheck",
                 Kind::fifo,
                 "config_manager.log",
                 {"check", "--log"},
                 0,
                 "no log: cannot open {}: it is a pipe, not a file"},
        KindCase{"FifoProgramLogSet",
                 Kind::fifo,
                 "config_manager.log",
                 {"set", "dbStore", "id", "7", "--log"},
                 0,
                 "no log: cannot open {}: it is a pipe, not a file"},
        KindCase{"LinkOutProgramLogSet",
                 Kind::link_out,
                 "config_manager.log",
                 {"set", "dbStore", "id", "7", "--log"},
                 0,
                 "no log: cannot open {}: it is a symbolic link"},
        KindCase{"DeviceProgramLogCheck",
                 Kind::device_link,
                 "config_manager.log",
                 {"check", "--log"},
                 0,
                 "no log: cannot open {}: it is a symbolic link"},
        KindCase{"HardLinkOutProgramLogGet",
                 Kind::hard_link_out,
                 "config_manager.log",
                 {"get", "dbStore", "id", "--log"},
                 0,
                 "no log: cannot open {}: it has 2 links (another name leads to it)"}),
    test::CaseName());

struct TargetKindCase {
  const char* name;
  // Makes the target `out.zip` in the data folder.
  std::function<void(const fs::path& target, const fs::path& folder, const fs::path& outside)> make;
  const char* why;  // after "vynconfig: TARGET: "; "{}" stands for the settings file's path
};

// The bundle is never written through a link (it would replace what the link leads to) or over
// what is not a regular file, with --force or without.
TEST_F(DataFolder, BundleTargetsOtherThanRegularFilesAreRefusedEvenWithForce) {
  const fs::path target = folder / "out.zip";
  const fs::path outside = root.path() / "shadow";
  const std::vector<TargetKindCase> cases{
      {"LinkOutOfTheFolder",
       [](const fs::path& at, const fs::path&, const fs::path& to) { fs::create_symlink(to, at); },
       "is a symbolic link; a bundle is never written through one"},
      {"LinkToTheSettingsFile",
       [](const fs::path& at, const fs::path& in, const fs::path&) {
         fs::create_symlink(in / "config.ini", at);
       },
       "is a symbolic link; a bundle is never written through one"},
      {"HardLinkToTheSettingsFile",
       [](const fs::path& at, const fs::path& in, const fs::path&) {
         fs::create_hard_link(in / "config.ini", at);
       },
       "is {}, which the bundle gathers; it is never written over"},
      {"Fifo",
       [](const fs::path& at, const fs::path&, const fs::path&) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
       },
       "is not a regular file (a pipe or a device)"},
  };
  for (const TargetKindCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    c.make(target, folder, outside);
    const test::ChildRun run = test::run_program(
        {VYN_VYNCONFIG, "--file", settings_file, "bundle", target.string(), "--force"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vynconfig: " + target.string() + ": " + with_path(c.why, settings_file) + "\n");
    EXPECT_EQ(platform::read_file(outside.string()),
              "[dbStore]\nnote = " + std::string(outside_marker) + "\n");
    EXPECT_EQ(platform::read_file(settings_file), std::string(settings));
  }
}

// config.ini linked to a settings file elsewhere stays out of the bundle, but its secrets are
// still scrubbed from the other parts.
TEST_F(DataFolder, ALinkedSettingsFileLeftOutStillHasItsSecretsScrubbed) {
  const fs::path elsewhere = root.path() / "elsewhere.ini";
  fs::copy_file(settings_file, elsewhere);
  fs::remove(settings_file);
  fs::create_symlink(elsewhere, settings_file);
  std::ofstream(folder / "agent.log") << "connecting with Agent-Key-7731\n";
  const std::string zip = (root.path() / "out.zip").string();

  const test::ChildRun run =
      test::run_program({VYN_VYNCONFIG, "--file", settings_file, "bundle", zip});

  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string contents = zip_contents(zip);
  EXPECT_NE(contents.find("connecting with ********"), std::string::npos);
  EXPECT_EQ(contents.find("Agent-Key-7731"), std::string::npos);
  EXPECT_EQ(contents.find("db_host = sql01"), std::string::npos) << "config.ini was bundled";
}

// Memory that runs out while config.ini is read (within its bound) is told as such, naming the
// file, not as "std::bad_alloc".
TEST_F(DataFolder, MemoryRunningOutWhileReadingIsNamed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator does not keep to a limit on the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's allocator does not keep to a limit on the address space";
#endif
#endif
  {
    std::ofstream out(settings_file);
    out << settings << "filler = " << std::string(15 << 20, 'x') << "\n";
  }
  const test::ChildRun run = test::run_forked([&](std::string& output) {
    // Room for what already runs, not for a copy of the file.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4 << 20);
    const rlimit address_space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0) return 97;
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_vynconfig({"--file", settings_file, "get", "dbStore", "id"}, out, err);
    output = err.str();
    return status;
  });
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out, "vynconfig: " + settings_file + ": is too large to read (out of memory)\n");
}

}  // namespace
}  // namespace vyn::tools
