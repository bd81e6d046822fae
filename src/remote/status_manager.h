#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/connection.h"

namespace vyn::remote {

// The client of the agent's status server, a manager with the typeids `get_event` and
// `get_status`. `connect` opens one accepted connection, kept for every method call; the
// references are created once on one-shot connections and reused until the manager goes.
// After any failure the manager is spent: build a new one.
class StatusManager {
 public:
  StatusManager(Endpoint endpoint, Timeouts timeouts = {},
                const platform::StopFlag* stop = nullptr);
  ~StatusManager();
  StatusManager(const StatusManager&) = delete;
  StatusManager& operator=(const StatusManager&) = delete;

  // Proves the key and opens the connection for method calls.
  void connect();
  // The ident of the server's event / status queue (created on first use).
  const std::string& get_event();
  const std::string& get_status();

  void set(const std::string& event);
  // One record from the queue, waiting up to `timeout_seconds` on the server.
  Reply get(const std::string& queue, std::int64_t timeout_seconds);
  Reply get_nowait(const std::string& queue);

  // Closes the method-call connection, then gives back every reference created, spending at
  // most `budget` on it (the server may be gone); failures there are ignored. Once the stop
  // flag is raised nothing more is sent: the owner is going and must not wait on the network.
  void close(std::chrono::milliseconds budget = std::chrono::milliseconds(100));
  // Forgets everything without talking to the server.
  void discard() noexcept;

  // TCP connections opened so far (for measurements).
  int connections_opened() const { return connections_opened_; }

 private:
  Connection open_connection(const Timeouts& timeouts, const platform::StopFlag* stop);
  Reply call_public(const std::string& method, std::vector<RequestValue> args,
                    const Timeouts& timeouts, const platform::StopFlag* stop);
  Reply call_method(const std::string& ident, const std::string& method,
                    std::vector<std::pair<std::string, RequestValue>> kwds,
                    std::chrono::milliseconds timeout);
  const std::string& create(const std::string& typeid_name, std::optional<std::string>& slot);

  Endpoint endpoint_;
  Timeouts timeouts_;
  const platform::StopFlag* stop_;
  std::optional<Connection> accepted_;
  std::optional<std::string> event_;
  std::optional<std::string> queue_;
  std::vector<std::string> created_;
  int connections_opened_ = 0;
};

}  // namespace vyn::remote
