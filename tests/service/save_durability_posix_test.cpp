// Saves against the file system's refusals and a process killed mid-save (POSIX only: they need
// fork, other users' rights and SIGKILL).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "platform/file_lock.h"
#include "service/agent_model.h"
#include "service/config.h"
#include "service/errors.h"
#include "service/save.h"
#include "service/settings_file.h"
#include "support/temp_dir.h"
#include "support/unprivileged_posix.h"

namespace vyn::service {
namespace {

constexpr std::string_view settings = "[dbStore]\nid = 1\ndb_host = old\n";

// Saves db_host = new as the user nobody (root bypasses file modes): 0 when the save succeeded,
// 1 with the error's message when it failed.
test::ChildOutcome save_as_unprivileged_user(const std::string& path) {
  return test::run_as_unprivileged_user([&](std::string& output) {
    try {
      Config config(ConfigLocation::for_file(path));
      AgentModel model(config, "dbStore");
      model.set("db_host", "new");
      save_changes(config, model);
      return 0;
    } catch (const std::exception& error) {
      output = error.what();
      return 1;
    }
  });
}

// The names in the folder, sorted.
std::vector<std::string> listing(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void set_mode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }

TEST(SavePermissions, ReadOnlyFileInWritableFolderIsRefused) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(dir.path().string(), 0777);
  set_mode(path, 0444);
  EXPECT_EQ(save_as_unprivileged_user(path).status, 1);
  EXPECT_EQ(dir.read("config.ini"), settings);
}

TEST(SavePermissions, UnwritableFolderAndFileIsRefused) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(dir.path().string(), 0755);
  set_mode(path, 0644);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the folder as another user";
  EXPECT_EQ(save_as_unprivileged_user(path).status, 1);
  EXPECT_EQ(dir.read("config.ini"), settings);
}

// A file that may be written in a folder that may not: the save is refused and the file stays
// as it was. It is never rewritten in place, which a crash could leave cut short.
TEST(SavePermissions, WritableFileInUnwritableFolderIsRefusedNotRewrittenInPlace) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(dir.path().string(), 0755);
  set_mode(path, 0666);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the folder as another user";
  // The lock file that an earlier writer with the folder's rights left, opened to all here so
  // that the save gets past its lock.
  { const platform::FileLock earlier_writer(path); }
  set_mode(path + ".lock", 0666);
  const test::ChildOutcome outcome = save_as_unprivileged_user(path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find(path + ": cannot create a file in its folder (Permission denied); "
                                       "a save writes a new file there and renames it into "
                                       "place, never rewriting the file itself"),
            std::string::npos)
      << outcome.output;
  EXPECT_EQ(dir.read("config.ini"), settings);
}

// Without a lock no writer may write: a lock file that cannot be created refuses the save.
TEST(SavePermissions, NoLockFileInAnUnwritableFolderRefusesTheSave) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(dir.path().string(), 0755);
  set_mode(path, 0666);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the folder as another user";
  const test::ChildOutcome outcome = save_as_unprivileged_user(path);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output.find(path + ": cannot take its lock: " + path +
                                ".lock: cannot create the lock file: Permission denied"),
            0U)
      << outcome.output;
  EXPECT_EQ(dir.read("config.ini"), settings);
}

// The document of an unreadable file is empty: writing it would wipe every section.
TEST(SavePermissions, UnreadableFileIsRefused) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(dir.path().string(), 0777);
  set_mode(path, 0222);
  const test::ChildOutcome outcome = test::run_as_unprivileged_user([&](std::string& output) {
    Config config(ConfigLocation::for_file(path));
    try {
      update_settings_file(config, {});
      return 0;
    } catch (const SettingsError& error) {
      output = error.what();
      return 1;
    }
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find(path + ": cannot open for reading"), std::string::npos)
      << outcome.output;
  set_mode(path, 0644);
  EXPECT_EQ(dir.read("config.ini"), settings);
}

TEST(SavePermissions, ReplacementKeepsTheFileMode) {
  test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  set_mode(path, 0640);
  Config config(ConfigLocation::for_file(path));
  AgentModel model(config, "dbStore");
  save_changes(config, model);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  // Nothing is left beside the file but its lock file.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"config.ini", "config.ini.lock"}));
}

// A process saving over and over, killed at an arbitrary moment, leaves a file that reads and
// holds one whole version or the other; the next save clears the temporary files it left.
TEST(SaveDurability, KilledMidSaveLeavesOldOrNewContent) {
  test::TempDir dir;
  std::string padding(64 * 1024, 'x');  // large enough for a kill to land inside a write
  const std::string version_a = "[dbStore]\r\nid = 1\r\ndb_host = " + padding + "a\r\n\r\n";
  const std::string version_b = "[dbStore]\r\nid = 1\r\ndb_host = " + padding + "b\r\n\r\n";
  const std::string path = dir.write("config.ini", version_a);
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      Config config(ConfigLocation::for_file(path));
      AgentModel model(config, "dbStore");
      for (int i = 0;; ++i) {
        model.set("db_host", padding + (i % 2 == 0 ? "b" : "a"));
        save_changes(config, model);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string bytes = dir.read("config.ini");
    ASSERT_TRUE(bytes == version_a || bytes == version_b)
        << "round " << round << ": " << bytes.size() << " bytes";
    EXPECT_NO_THROW(Config(ConfigLocation::for_file(path)));
  }
  Config config(ConfigLocation::for_file(path));
  update_settings_file(config, {});
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"config.ini", "config.ini.lock"}));
}

}  // namespace
}  // namespace vyn::service
