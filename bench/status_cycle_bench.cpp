// One refresh cycle of the status panel against a real Python status server on loopback: the
// steady state (the kept connection: no new TCP connection, two or three round trips) and a
// cycle that starts from nothing (handshakes, creates, and the decrefs when it closes).
// Counters: tcp_connections per cycle; the CPU column is this client's own time per cycle.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "remote/status_refresher.h"
#include "service/config.h"

namespace {

using vyn::remote::StatusRefresher;

// tests/peers/status_server.py under the system python3, killed at the end.
class Server {
 public:
  Server() {
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
    const std::string command =
        "echo $$; exec python3 -u " + (root / "tests/peers/status_server.py").string();
    pipe_ = ::popen(command.c_str(), "r");
    if (!pipe_ || std::fscanf(pipe_, "%d PORT %d", &pid_, &port_) != 2) {
      throw std::runtime_error("cannot start the status server");
    }
  }
  ~Server() {
    ::kill(pid_, SIGKILL);
    ::pclose(pipe_);
  }
  int port() const { return port_; }

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
};

std::string settings_for(int port) {
  const auto path = std::filesystem::temp_directory_path() / "vyn_status_cycle_bench.ini";
  std::ofstream(path) << "[DEFAULT]\nstatus_port = " << port << "\nstatus_authkey = secret\n";
  return path.string();
}

void discard(vyn::remote::StatusLabel, const std::string&) {}

void BM_SteadyStateCycle(benchmark::State& state) {
  const Server server;
  const vyn::service::Config config(
      vyn::service::ConfigLocation::for_file(settings_for(server.port())));
  StatusRefresher refresher(vyn::remote::status_settings_of(config), discard);
  if (!refresher.refresh_status().figures) state.SkipWithError("no status");
  const int before = refresher.connections_opened();
  for (auto _ : state) {
    if (!refresher.refresh_status().figures) state.SkipWithError("no status");
  }
  state.counters["tcp_connections"] = benchmark::Counter(refresher.connections_opened() - before,
                                                         benchmark::Counter::kAvgIterations);
  refresher.close();
}
BENCHMARK(BM_SteadyStateCycle)->Unit(benchmark::kMicrosecond);

void BM_CycleFromNothing(benchmark::State& state) {
  const Server server;
  const vyn::service::Config config(
      vyn::service::ConfigLocation::for_file(settings_for(server.port())));
  int connections = 0;
  for (auto _ : state) {
    StatusRefresher refresher(vyn::remote::status_settings_of(config), discard);
    if (!refresher.refresh_status().figures) state.SkipWithError("no status");
    refresher.close(std::chrono::milliseconds(1000));
    connections += refresher.connections_opened();
  }
  state.counters["tcp_connections"] =
      benchmark::Counter(connections, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CycleFromNothing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
