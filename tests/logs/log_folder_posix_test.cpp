// Which logs of the data folder a log window offers, and that none is opened through a link.
#include "logs/log_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace vyn::logs {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<LogChoice>& choices) {
  std::vector<std::string> listed;
  for (const LogChoice& choice : choices) listed.push_back(choice.name);
  return listed;
}

TEST(LogFolderTest, ListsTheLogItsRotationsNewestFirstAndTheProgramsLog) {
  vyn::test::TempDir dir;
  for (const char* name :
       {"agent.log", "agent.log.1", "agent.log.2", "agent.log.4", "monitor.log", "monitor.log.1",
        "config_manager.log", "config_manager.1.log", "config_manager.2.log", "agent.log.old"}) {
    dir.write(name, "x\n");
  }
  // A link among the rotations is not listed, nor what comes after the gap it leaves.
  fs::create_symlink(dir.file("monitor.log"), dir.file("config_manager.3.log"));
  const std::vector<LogChoice> agent = logs_in_folder(dir.path().string(), "agent");
  EXPECT_EQ(names(agent), (std::vector<std::string>{"agent.log", "agent.log.1", "agent.log.2",
                                                    "config_manager.log", "config_manager.1.log",
                                                    "config_manager.2.log"}));
  EXPECT_EQ(agent[1].path, dir.file("agent.log.1"));
  EXPECT_EQ(names(logs_in_folder(dir.path().string(), "monitor")),
            (std::vector<std::string>{"monitor.log", "monitor.log.1", "config_manager.log",
                                      "config_manager.1.log", "config_manager.2.log"}));
  // The window's own log is offered while it is missing: the window says so.
  vyn::test::TempDir empty;
  EXPECT_EQ(names(logs_in_folder(empty.path().string(), "agent")),
            (std::vector<std::string>{"agent.log"}));
}

TEST(LogFolderTest, ALogIsNeverOpenedThroughALink) {
  vyn::test::TempDir dir;
  const std::string secret = dir.write("secret.txt", "not a log for this window\n");
  const std::string log = dir.write("agent.log", "a line\n");
  fs::create_symlink(secret, dir.file("agent.log.1"));
  const LogFile::Opened linked = open_unlinked(dir.file("agent.log.1"));
  EXPECT_FALSE(linked.log);
  EXPECT_EQ(describe(linked.problem, linked.reason),
            "cannot be read: it is a symbolic link, which is not followed");
  const LogFile::Opened plain = open_unlinked(log);
  ASSERT_TRUE(plain.log);
  EXPECT_EQ(plain.log->size(), 7U);
  EXPECT_EQ(open_unlinked(dir.file("agent.log.9")).problem, platform::FileProblem::missing);
}

}  // namespace
}  // namespace vyn::logs
