#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vyn::test {

// Gives this process an ODBC set-up of its own: the driver "SQL Server" registered as FreeTDS
// in a private ODBCSYSINI folder, an empty HOME (no ~/.odbcinst.ini), and TDSVER unset so the
// program's own choice applies. Call it before the process's first ODBC call: unixODBC reads
// its driver list once per process. Later calls do nothing.
void use_private_odbc_setup();

// Points this process's FreeTDS connections at a loopback port, whatever the connection
// string's PORT says (FreeTDS reads TDSPORT at every connect).
void route_database_connections_to(int port);

// A loopback port nothing listens on.
int unused_port();

// The TDS test server of tests/peers as a child process, stopped on destruction.
class TdsTestServer {
 public:
  struct Options {
    std::string mode = "row";  // row, empty, error, stall, silent
    std::string user = "agent";
    std::string password = "secret";
    std::string database = "Shop";
    bool echo_password = false;  // repeat the received password in a login refusal
  };

  explicit TdsTestServer(const Options& options);
  ~TdsTestServer();
  TdsTestServer(const TdsTestServer&) = delete;
  TdsTestServer& operator=(const TdsTestServer&) = delete;

  int port() const { return port_; }
  // The events reported so far ({"event": "login", "user": .., "password": .., ...}, batch,
  // attention, disconnect), in order. The server reports each before it answers the client.
  const std::vector<nlohmann::json>& events();
  // Waits until an event of that kind has been reported; false after `timeout`.
  bool wait_for(const std::string& event, std::chrono::milliseconds timeout);

 private:
  bool read_available(std::chrono::milliseconds timeout);
  void take_events();

  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  int port_ = 0;
  std::string pending_;
  std::vector<nlohmann::json> events_;
};

}  // namespace vyn::test
