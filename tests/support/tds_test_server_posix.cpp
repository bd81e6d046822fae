/*
 * Runs the Python TDS peer from tests/peers as a child process and collects what it reports. The
 * constructor spawns python3 with pipes on the child's stdin and stdout. It takes the port from
 * the first output line. From then on, each complete output line is parsed as one JSON event, and
 * a partial line waits in pending_. The free functions adjust this process's environment for ODBC
 * and FreeTDS, and the child receives that environment through environ.
 */
#include "support/tds_test_server_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace vyn::test {
namespace {

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("TDS test server: " + what);
}

}  // namespace

void use_private_odbc_setup() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static so the folder stays until the process ends, and ODBCSYSINI and HOME keep pointing
    // into it.
    static const TempDir folder;
    std::filesystem::create_directories(folder.path() / "odbc");
    std::filesystem::create_directories(folder.path() / "home");
    std::ofstream(folder.path() / "odbc" / "odbcinst.ini")
        << "[SQL Server]\nDescription=FreeTDS for the tests\nDriver=libtdsodbc.so\n";
    ::setenv("ODBCSYSINI", (folder.path() / "odbc").c_str(), 1);
    ::setenv("HOME", (folder.path() / "home").c_str(), 1);
    for (const char* name : {"ODBCINSTINI", "TDSVER", "TDSHOST", "TDSPORT", "TDSDUMP"}) {
      ::unsetenv(name);
    }
  });
}

void route_database_connections_to(int port) {
  ::setenv("TDSPORT", std::to_string(port).c_str(), 1);
}

// Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back; the
// socket is closed before returning, so nothing listens there.
int unused_port() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  require(sock >= 0, "no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(sock);
  require(bound, "cannot find a free port");
  return ntohs(address.sin_port);
}

TdsTestServer::TdsTestServer(const Options& options) {
  int input[2];
  int output[2];
  require(::pipe(input) == 0 && ::pipe(output) == 0, "no pipe");
  std::vector<std::string> words{
      "python3",    std::string(VYN_SOURCE_DIR) + "/tests/peers/tds_server.py",
      "--mode",     options.mode,
      "--user",     options.user,
      "--password", options.password,
      "--database", options.database};
  if (options.echo_password) words.emplace_back("--echo-password");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in order in the child: stdin and stdout get the pipe ends, then all four
  // original descriptors are closed, leaving only the duplicates.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  for (const int fd : {input[0], input[1], output[0], output[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // The parent has already closed the child's ends; if output[1] stayed open here, reads would
  // never see end of file.
  to_server_ = input[1];
  from_server_ = output[0];
  require(spawned == 0, "cannot start python3");

  // The first line is "listening PORT".
  while (pending_.find('\n') == std::string::npos) {
    require(read_available(std::chrono::seconds(20)), "did not start");
  }
  const std::string first = pending_.substr(0, pending_.find('\n'));
  pending_.erase(0, first.size() + 1);
  // port_ is still 0 while this line is read, so it is never parsed as JSON; "listening " has 10
  // characters, so "listening 51234" gives 51234.
  require(first.rfind("listening ", 0) == 0, "unexpected start line: " + first);
  port_ = std::stoi(first.substr(10));
  take_events();
}

TdsTestServer::~TdsTestServer() {
  if (to_server_ >= 0) ::close(to_server_);  // the server ends when its stdin closes
  // The wait comes after closing stdin, since the server runs until its stdin ends.
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (from_server_ >= 0) ::close(from_server_);
}

bool TdsTestServer::read_available(std::chrono::milliseconds timeout) {
  pollfd ready{from_server_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t count = ::read(from_server_, buffer, sizeof buffer);
  if (count <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(count));
  if (port_ != 0) take_events();
  return true;
}

void TdsTestServer::take_events() {
  // A trailing line without its newline stays in pending_ until a later read completes it.
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    events_.push_back(nlohmann::json::parse(pending_.substr(0, end)));
    pending_.erase(0, end + 1);
  }
}

const std::vector<nlohmann::json>& TdsTestServer::events() {
  while (read_available(std::chrono::milliseconds(0))) {
  }
  return events_;
}

bool TdsTestServer::wait_for(const std::string& event, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // All events from the start are scanned, so an event reported before this call counts too.
    for (const auto& seen : events()) {
      if (seen.value("event", "") == event) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Waits at most the time left; whatever it returns, the loop goes round and the deadline check
    // ends the wait.
    read_available(left);
  }
}

}  // namespace vyn::test
