// Writers of config.ini at the same time: real `vynconfig set` processes, and the window's save
// procedure against one. Each process stops at a barrier just before it writes (a library loaded
// with LD_PRELOAD, tests/support/write_barrier_preload.cpp), after it has read the file: the
// interleaving in which a writer without a lock loses the other's change, every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "service/agent_model.h"
#include "service/config.h"
#include "service/save.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vyn::tools {
namespace {

constexpr std::string_view settings =
    "[DEFAULT]\nstatus_port = 9854\n\n[dbStore]\nid = 42\ndb_host = sql01\ndb_user = agent\n"
    "db_password = old\n";

// Both ends of a pipe, closed with the object.
class Pipe {
 public:
  Pipe() {
    if (::pipe(ends_) != 0) ADD_FAILURE() << "pipe failed";
  }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }

 private:
  int ends_[2] = {-1, -1};
};

// The barrier's two pipes; vynconfig processes inherit them.
class WriteBarrier {
 public:
  explicit WriteBarrier(const std::string& settings_file) : prefix_(settings_file) {}

  // The environment of a vynconfig that stops at this barrier.
  std::vector<std::string> environment() const {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view entry(*variable);
      if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("ASAN_OPTIONS=")) {
        variables.emplace_back(entry);
      }
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitized vynconfig must let the barrier's library load before its runtime.
    variables.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
    variables.push_back("LD_PRELOAD=" VYN_WRITE_BARRIER_PRELOAD);
    variables.push_back("VYN_BARRIER_PREFIX=" + prefix_);
    variables.push_back("VYN_BARRIER_ARRIVED=" + std::to_string(arrived_.write_end()));
    variables.push_back("VYN_BARRIER_GO=" + std::to_string(go_.read_end()));
    return variables;
  }

  // Waits until `count` processes stand at the barrier (30 s at most, against a hang).
  bool wait_for(int count) {
    for (int got = 0; got < count;) {
      pollfd ready{arrived_.read_end(), POLLIN, 0};
      if (::poll(&ready, 1, 30000) != 1) return false;
      char byte = 0;
      if (::read(arrived_.read_end(), &byte, 1) == 1) ++got;
    }
    return true;
  }

  // Lets `count` processes on.
  void open(int count) {
    for (int i = 0; i < count; ++i) {
      if (::write(go_.write_end(), "g", 1) != 1) ADD_FAILURE() << "cannot open the barrier";
    }
  }

 private:
  std::string prefix_;
  Pipe arrived_;
  Pipe go_;
};

// A vynconfig process; its standard error goes to a file of the test's folder.
class Vynconfig {
 public:
  Vynconfig(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            std::string error_file)
      : error_file_(std::move(error_file)) {
    std::vector<std::string> argv{VYN_VYNCONFIG};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> arg_pointers;
    for (std::string& arg : argv) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> env_pointers;
    for (std::string& variable : env) env_pointers.push_back(variable.data());
    env_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, error_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (::posix_spawn(&pid_, VYN_VYNCONFIG, &actions, nullptr, arg_pointers.data(),
                      env_pointers.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Vynconfig() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Vynconfig(const Vynconfig&) = delete;
  Vynconfig& operator=(const Vynconfig&) = delete;

  // The exit status, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string error_file_;
  pid_t pid_ = -1;
};

TEST(ConcurrentWriters, TwoSetsOfDifferentKeysKeepBothChanges) {
  const test::TempDir dir;
  const std::string path = dir.file("config.ini");
  int lost = 0;
  constexpr int rounds = 40;
  for (int round = 0; round < rounds; ++round) {
    dir.write("config.ini", settings);
    WriteBarrier barrier(path);
    const std::string host = "host-" + std::to_string(round);
    const std::string user = "user-" + std::to_string(round);
    Vynconfig first({"--file", path, "set", "dbStore", "db_host", host}, barrier.environment(),
                    dir.file("first.err"));
    Vynconfig second({"--file", path, "set", "dbStore", "db_user", user}, barrier.environment(),
                     dir.file("second.err"));
    ASSERT_TRUE(barrier.wait_for(2))
        << "round " << round << ": " << dir.read("first.err") << dir.read("second.err");
    barrier.open(2);
    ASSERT_EQ(first.wait(), 0) << dir.read("first.err");
    ASSERT_EQ(second.wait(), 0) << dir.read("second.err");
    const service::Config saved(service::ConfigLocation::for_file(path));
    if (saved.get_db_host("dbStore") != host || saved.get_db_user("dbStore") != user) ++lost;
  }
  EXPECT_EQ(lost, 0) << "rounds that lost a change, of " << rounds;
}

// The window read the file at start; a `vynconfig set` read it too and is about to write when
// the window saves. Both changes stay, whichever writes first.
TEST(ConcurrentWriters, TheWindowsSaveAndASetKeepBothChanges) {
  const test::TempDir dir;
  const std::string path = dir.write("config.ini", settings);
  service::Config window_config(service::ConfigLocation::for_file(path));
  service::AgentModel model(window_config, "dbStore");
  model.set("db_user", "window-user");

  WriteBarrier barrier(path);
  Vynconfig set({"--file", path, "set", "dbStore", "db_password", "rotated"}, barrier.environment(),
                dir.file("set.err"));
  ASSERT_TRUE(barrier.wait_for(1)) << dir.read("set.err");
  service::save_changes(window_config, model);
  barrier.open(1);
  ASSERT_EQ(set.wait(), 0) << dir.read("set.err");

  const service::Config saved(service::ConfigLocation::for_file(path));
  EXPECT_EQ(saved.get_db_user("dbStore"), "window-user");
  EXPECT_EQ(saved.get_db_password("dbStore"), "rotated");
}

}  // namespace
}  // namespace vyn::tools
