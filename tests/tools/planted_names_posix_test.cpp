// Root writes in a data folder that an ordinary user (nobody) owns and may write, as ProgramData's
// subfolders may be on Windows. That user plants a link, a hard link or a FIFO where a writer
// goes: the settings file, its lock file, the bundle's target; or swaps the settings file with a
// link as fast as it can while root saves. Nothing outside the folder changes, and no file that
// the user owns or may read holds a secret.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "platform/files.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/save.h"
#include "support/child_process_posix.h"
#include "support/temp_dir.h"
#include "support/unprivileged_posix.h"
#include "tools/ansible_module.h"
#include "tools/vynconfig.h"

namespace vyn::tools {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;
constexpr std::string_view settings =
    "[DEFAULT]\nstatus_authkey = Status-Key-1\n\n[dbStore]\nid = 42\npassword = Agent-Key-7731\n"
    "db_host = sql01\ndb_database = Retail\ndb_user = agent\ndb_password = Db-Pass-42\n";
// Every secret the folder may hold: the stored ones and the one the writers store.
const std::vector<std::string> secrets{"Status-Key-1", "Agent-Key-7731", "Db-Pass-42",
                                       "New-Pass-99"};
// A root-only file outside the folder that parses as settings, where a planted name leads.
constexpr std::string_view outside_content = "[dbStore]\nnote = outside\n";

enum class Plant { symbolic_link, hard_link, fifo, own_file };
enum class Writer { set, apply, module, window_save, bundle };

class NobodysFolder : public testing::Test {
 protected:
  test::TempDir root_;
  fs::path folder_ = root_.path() / "Agent";
  std::string settings_file_ = (folder_ / "config.ini").string();
  std::string outside_ = (root_.path() / "outside.ini").string();

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as root in another user's folder";
    ASSERT_EQ(::chmod(root_.path().c_str(), 0711), 0);
    fs::create_directory(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    write_root_only(settings_file_, settings);
    write_root_only(outside_, outside_content);
  }

  static void write_root_only(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  }

  // Puts `plant` in the place of `name` in the folder: as nobody, but for the hard link, which
  // Linux lets no one make to a file they may not write (Windows does, given write access).
  void plant(Plant kind, const std::string& name) {
    const std::string at = (folder_ / name).string();
    if (kind == Plant::hard_link) {
      ::unlink(at.c_str());
      ASSERT_EQ(::link(outside_.c_str(), at.c_str()), 0);
      return;
    }
    const test::ChildOutcome planted = test::run_as_unprivileged_user([&](std::string& output) {
      ::unlink(at.c_str());
      int made = 0;
      if (kind == Plant::own_file) {
        // Settings of its own that the writers would fill, and it could then read.
        const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        made = fd >= 0 && ::write(fd, "[dbStore]\nid = 42\n", 17) == 17 ? 0 : -1;
        if (fd >= 0) ::close(fd);
      } else {
        made = kind == Plant::fifo ? ::mkfifo(at.c_str(), 0666)
                                   : ::symlink(outside_.c_str(), at.c_str());
      }
      if (made != 0) output = std::strerror(errno);
      return made == 0 ? 0 : 1;
    });
    ASSERT_EQ(planted.status, 0) << planted.output;
  }

  // Nothing outside the folder changed, and no file in it that nobody owns or may read holds a
  // secret.
  void expect_nothing_leaked(const std::string& context) {
    EXPECT_EQ(root_.read("outside.ini"), outside_content) << context;
    struct stat info {};
    ASSERT_EQ(::stat(outside_.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << context;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << context;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
      struct stat file {};
      if (::lstat(entry.path().c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
      const bool others_read = file.st_uid == nobody || (file.st_mode & 0004) != 0 ||
                               (file.st_gid == nobody && (file.st_mode & 0040) != 0);
      if (!others_read) continue;
      const std::string content = root_.read("Agent/" + entry.path().filename().string());
      for (const std::string& secret : secrets) {
        EXPECT_EQ(content.find(secret), std::string::npos)
            << context << ": " << entry.path() << " holds " << secret;
      }
    }
  }

  // Runs the writer; what it says on failure, or empty when it wrote.
  std::string write(Writer writer, const std::string& target) {
    std::ostringstream out;
    std::ostringstream err;
    int status = 0;
    switch (writer) {
      case Writer::set:
        status = run_vynconfig(
            {"--file", settings_file_, "set", "dbStore", "db_password", "New-Pass-99"}, out, err);
        break;
      case Writer::apply:
        status = run_vynconfig({"--file", settings_file_, "apply",
                                root_.write("values.json", R"({"dbStore": {"db_password": )"
                                                           R"("New-Pass-99"}})")},
                               out, err);
        break;
      case Writer::module:
        status = run_ansible_module(
            {root_.write("args", R"({"settings": {"dbStore": {"db_password": "New-Pass-99"}},)"
                                 R"( "path": ")" +
                                     settings_file_ + "\"}")},
            out, {});
        break;
      case Writer::bundle:
        status = run_vynconfig({"--file", settings_file_, "bundle", target, "--force"}, out, err);
        break;
      case Writer::window_save:
        break;
    }
    return status == 0 ? std::string()
                       : "status " + std::to_string(status) + ": " + out.str() + err.str();
  }
};

using PlantCase = std::tuple<Plant, const char*, Writer>;

class PlantedNames : public NobodysFolder, public testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedNames, AreNeitherFollowedNorFilledWithSecrets) {
  const auto [kind, name, writer] = GetParam();
  const std::string target = (folder_ / "out.zip").string();
  if (writer == Writer::bundle) write_root_only(target, "old bundle");
  std::string failure;
  if (writer == Writer::window_save) {
    // The window read the file at its start; the name is planted while it is open.
    service::Config config(service::ConfigLocation::for_file(settings_file_));
    service::AgentModel model(config, "dbStore");
    model.set("db_password", "New-Pass-99");
    plant(kind, name);
    try {
      service::save_changes(config, model);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  } else {
    plant(kind, name);
    failure = write(writer, target);
  }
  expect_nothing_leaked(failure);
  // A stranger's link, file or FIFO is refused (a link or file naming its owner);
  // a hard link to root's file is replaced by the rename, which leaves the file it shares
  // untouched.
  if (kind != Plant::hard_link) {
    EXPECT_FALSE(failure.empty()) << "written through a planted " << name;
  }
  const bool named_owner = kind == Plant::own_file ||
                           (kind == Plant::symbolic_link && std::string_view(name) == "config.ini");
  if (named_owner) {
    EXPECT_NE(failure.find("belongs to nobody"), std::string::npos) << failure;
  }
}

std::string plant_case_name(const testing::TestParamInfo<PlantCase>& info) {
  const char* kinds[] = {"Link", "HardLink", "Fifo", "OwnFile"};
  const char* writers[] = {"Set", "Apply", "Module", "WindowSave", "BundleForce"};
  std::string name = std::get<1>(info.param);
  std::string place = name == "config.ini" ? "Settings" : name == "out.zip" ? "Target" : "Lock";
  return std::string(kinds[static_cast<int>(std::get<0>(info.param))]) + "At" + place +
         writers[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Writers, PlantedNames,
                         testing::Combine(testing::Values(Plant::symbolic_link, Plant::hard_link,
                                                          Plant::fifo, Plant::own_file),
                                          testing::Values("config.ini", "config.ini.lock"),
                                          testing::Values(Writer::set, Writer::apply,
                                                          Writer::module, Writer::window_save)),
                         plant_case_name);

INSTANTIATE_TEST_SUITE_P(Bundle, PlantedNames,
                         testing::Combine(testing::Values(Plant::symbolic_link, Plant::hard_link,
                                                          Plant::fifo, Plant::own_file),
                                          testing::Values("out.zip"),
                                          testing::Values(Writer::bundle)),
                         plant_case_name);

// Nobody exchanges config.ini and a link to root's file (renameat2 RENAME_EXCHANGE) as fast as
// it goes while root saves a hundred times: a save may fail, but none writes through the link,
// and no secret reaches a file that nobody owns or may read.
TEST_F(NobodysFolder, ASwapLoopDuringSavesNeverRedirectsAWrite) {
  const std::string link = (folder_ / "link").string();
  ASSERT_EQ(::symlink(outside_.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), nobody, nobody), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(99);
    for (;;) {
      ::renameat2(AT_FDCWD, settings_file_.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  }
  int saved = 0;
  for (int round = 0; round < 100; ++round) {
    std::ostringstream out;
    std::ostringstream err;
    if (run_vynconfig({"--file", settings_file_, "set", "dbStore", "db_password", "New-Pass-99"},
                      out, err) == 0) {
      ++saved;
    }
  }
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
  expect_nothing_leaked("after " + std::to_string(saved) + " saves of 100");
}

// The folder's rights are said, never changed, and the exit status stays what it was: in
// `check`, in the bundle's system.json, and in the program log of a --log command.
TEST_F(NobodysFolder, WhoElseMayWriteOrReadIsAWarning) {
  const std::string folder = folder_.string();
  const std::string log = (folder_ / "config_manager.log").string();
  const auto check = [&] {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_vynconfig({"--file", settings_file_, "check", "--log"}, out, err);
    return std::pair(status, err.str());
  };
  const auto [closed_status, closed] = check();
  const std::string folder_warning =
      "warning: " + folder +
      ": belongs to nobody (uid 65534), who may create, replace and remove the files in it; to "
      "take that away: chown root " +
      folder + "\n";
  EXPECT_NE(closed.find(folder_warning), std::string::npos) << closed;
  EXPECT_EQ(closed.find(settings_file_ + ": every user"), std::string::npos) << closed;
  EXPECT_NE(root_.read("Agent/config_manager.log").find(folder_warning.substr(9, 40)),
            std::string::npos);

  ASSERT_EQ(::chmod(settings_file_.c_str(), 0646), 0);
  const auto [open_status, open] = check();
  EXPECT_EQ(open_status, closed_status);
  EXPECT_NE(open.find("warning: " + settings_file_ +
                      ": every user may read it (secrets included) and change it; to take that "
                      "away: chmod o-rw " +
                      settings_file_ + "\n"),
            std::string::npos)
      << open;

  // A folder of root's that only root may change, and a file for root alone: nothing to say.
  ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(settings_file_.c_str(), 0600), 0);
  EXPECT_EQ(check().second.find("warning: "), std::string::npos);
  EXPECT_TRUE(platform::open_to_others(folder, settings_file_).empty());

  ASSERT_EQ(::chmod(folder_.c_str(), 0775), 0);
  ASSERT_EQ(::chown(folder_.c_str(), 0, nobody), 0);
  const std::string zip = (root_.path() / "out.zip").string();
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(run_vynconfig({"--file", settings_file_, "bundle", zip}, out, err), 0) << err.str();
  const test::ChildRun system = test::run_program(
      {"/usr/bin/python3", "-c",
       "import sys, zipfile\n"
       "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read('system.json'))\n",
       zip});
  EXPECT_NE(system.out.find("(gid 65534) may create, replace and remove the "
                            "files in it; to take that away: chmod g-w " +
                            folder),
            std::string::npos)
      << system.out << system.err;
}

}  // namespace
}  // namespace vyn::tools
