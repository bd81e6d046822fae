/*
 * Client of the agent's status server. Public calls (create, decref) each open a connection of
 * their own, while method calls on the created event and queue share the one accepted connection
 * kept in accepted_. create caches each ident both in its slot and in created_, so close can
 * decref every reference made. call_method runs connect itself, so an accepted connection exists
 * before any method call.
 */
#include "remote/status_manager.h"

#include <algorithm>
#include <utility>

#include "remote/errors.h"

namespace vyn::remote {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

StatusManager::StatusManager(Endpoint endpoint, Timeouts timeouts, const platform::StopFlag* stop)
    : endpoint_(std::move(endpoint)), timeouts_(timeouts), stop_(stop) {}

StatusManager::~StatusManager() { discard(); }

Connection StatusManager::open_connection(const Timeouts& timeouts,
                                          const platform::StopFlag* stop) {
  // Counts every connection attempted, public or accepted, including ones whose call then fails.
  ++connections_opened_;
  return Connection::open(endpoint_, timeouts, stop);
}

// A public function runs on a connection of its own, which the server closes after the reply.
Reply StatusManager::call_public(const std::string& method, std::vector<RequestValue> args,
                                 const Timeouts& timeouts, const platform::StopFlag* stop) {
  Connection connection = open_connection(timeouts, stop);
  return connection.call({std::nullopt, method, std::move(args), {}}, timeouts.reply);
}

void StatusManager::connect() {
  // A second connect reuses the accepted connection instead of opening another.
  if (accepted_) return;
  Connection connection = open_connection(timeouts_, stop_);
  const Reply reply = connection.call({std::nullopt, "accept_connection", {std::string("vyn")}, {}},
                                      timeouts_.reply);
  // The handshake must answer None; any other value throws ProtocolError and nothing is kept.
  if (!reply.value().is(PickleKind::none))
    throw ProtocolError("accept_connection answered a value");
  accepted_.emplace(std::move(connection));
}

const std::string& StatusManager::create(const std::string& typeid_name,
                                         std::optional<std::string>& slot) {
  // Later calls return the cached ident without asking the server again.
  if (slot) return *slot;
  const Reply reply = call_public("create", {typeid_name}, timeouts_, stop_);
  // (ident, exposed method names)
  const auto value = reply.value();
  if (!value.is(PickleKind::tuple) || value.size() != 2 || !value.item(0).is(PickleKind::text)) {
    throw ProtocolError("create('" + typeid_name + "') did not answer (ident, exposed)");
  }
  created_.emplace_back(value.item(0).text());
  // The returned reference points into the slot and stays valid until discard resets it.
  slot = created_.back();
  return *slot;
}

const std::string& StatusManager::get_event() { return create("get_event", event_); }
const std::string& StatusManager::get_status() { return create("get_status", queue_); }

Reply StatusManager::call_method(const std::string& ident, const std::string& method,
                                 std::vector<std::pair<std::string, RequestValue>> kwds,
                                 std::chrono::milliseconds timeout) {
  connect();
  try {
    return accepted_->call({ident, method, {}, std::move(kwds)}, timeout);
  } catch (const EmptyQueueError&) {
    throw;
  } catch (...) {
    accepted_.reset();
    throw;
  }
}

void StatusManager::set(const std::string& event) {
  call_method(event, "set", {}, timeouts_.reply);
}

Reply StatusManager::get(const std::string& queue, std::int64_t timeout_seconds) {
  // The socket waits 3 s longer than the server does: timeout_seconds 2 gives 5000 ms, unless the
  // reply timeout is longer.
  const auto timeout =
      std::max(timeouts_.reply, std::chrono::milliseconds(timeout_seconds * 1000 + 3000));
  return call_method(queue, "get", {{"timeout", timeout_seconds}}, timeout);
}

Reply StatusManager::get_nowait(const std::string& queue) {
  return call_method(queue, "get_nowait", {}, timeouts_.reply);
}

void StatusManager::close(std::chrono::milliseconds budget) {
  accepted_.reset();
  const auto deadline = Clock::now() + budget;
  for (const std::string& ident : created_) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The budget is shared by all decrefs. Each call splits a third of what remains across its
    // three phases, at least 1 ms each: a 100 ms budget gives the first call 33 ms per phase.
    if (left <= std::chrono::milliseconds::zero() || (stop_ && stop_->load())) break;
    // A failed decref is skipped so the remaining references are still tried.
    try {
      const auto phase = std::max(left / 3, std::chrono::milliseconds(1));
      call_public("decref", {ident}, {phase, phase, phase}, stop_);
    } catch (const RemoteError&) {
    }
  }
  // The idents are forgotten even when the loop stopped early.
  discard();
}

void StatusManager::discard() noexcept {
  accepted_.reset();
  event_.reset();
  queue_.reset();
  created_.clear();
}

}  // namespace vyn::remote
