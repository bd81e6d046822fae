#include "remote/status_refresher.h"

#include "remote/errors.h"
#include "remote/status_log.h"

namespace vyn::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Taking out waiting records stops after this long, should the queue fill faster than that.
constexpr std::chrono::seconds max_drain_time{2};

Figure figure_of(const std::optional<PickleValue>& value, const char* key) {
  if (value) {
    switch (value->kind()) {
      case PickleKind::integer:
        return value->as_int();
      case PickleKind::boolean:
        return value->as_bool();
      case PickleKind::floating:
        return *value->as_number();
      case PickleKind::big_integer:
        // 2^63 bytes or seconds is beyond anything an agent counts: such a figure is garbage.
        throw ProtocolError(std::string("the status record's '") + key +
                            "' is an int beyond 64 bits");
      default:
        break;
    }
  }
  throw ProtocolError(std::string("the status record lacks a number for '") + key + "'");
}

}  // namespace

const StatusTexts& reset_texts() {
  static const StatusTexts texts{"Not Connected", "Not Running", "0", "N/A"};
  return texts;
}

StatusTexts texts_for(const StatusFigures& figures) {
  return {
      is_zero(figures.connected_time) ? "Not Connected" : format_seconds(figures.connected_time),
      format_seconds(figures.run_time), format_count(figures.qty_reconnects),
      format_bytes(figures.bytes_sent) + " sent, " + format_bytes(figures.bytes_recd) + " recd"};
}

StatusFigures read_figures(const PickleValue& record) {
  if (!record.is(PickleKind::dict)) {
    throw ProtocolError(std::string("the status record is a ") + to_string(record.kind()) +
                        ", not a dict");
  }
  const auto network = record.find("network");
  if (!network || !network->is(PickleKind::dict)) {
    throw ProtocolError("the status record lacks the dict 'network'");
  }
  return {figure_of(record.find("connected_time"), "connected_time"),
          figure_of(record.find("run_time"), "run_time"),
          figure_of(record.find("qty_reconnects"), "qty_reconnects"),
          figure_of(network->find("bytes_sent"), "bytes_sent"),
          figure_of(network->find("bytes_recd"), "bytes_recd")};
}

StatusRefresher::StatusRefresher(StatusSettings settings, LabelSink sink,
                                 const platform::StopFlag* stop, Timeouts timeouts)
    : settings_(std::move(settings)), sink_(std::move(sink)), stop_(stop), timeouts_(timeouts) {}

void StatusRefresher::write(const StatusTexts& texts) {
  sink_(StatusLabel::connected, texts.connected);
  sink_(StatusLabel::runtime, texts.runtime);
  sink_(StatusLabel::reconnects, texts.reconnects);
  sink_(StatusLabel::network, texts.network);
}

void StatusRefresher::reset_status_() {
  const auto& texts = reset_texts();
  // The panel says why it has no figures when the reason is ours to mend (the key in config.ini);
  // the cycle's own texts stay the reset ones, and its reason says the rest.
  sink_(StatusLabel::connected, key_refused_ ? std::string(key_refused_text) : texts.connected);
  sink_(StatusLabel::reconnects, texts.reconnects);
  sink_(StatusLabel::runtime, texts.runtime);
  sink_(StatusLabel::network, texts.network);
}

// The port and the key are read afresh for every new client: a save may have changed them.
StatusManager& StatusRefresher::ensure_connection_() {
  if (manager_) return *manager_;
  const std::int64_t port = settings_.port();
  if (port < 1 || port > 65535) {
    throw RemoteError("status_port " + std::to_string(port) + " is not a TCP port");
  }
  manager_.emplace(Endpoint{"127.0.0.1", static_cast<std::uint16_t>(port), settings_.authkey()},
                   timeouts_, stop_);
  manager_->connect();
  return *manager_;
}

// Every record waiting in the queue, of which only the newest is kept.
std::optional<Reply> StatusRefresher::drain_queue_(StatusManager& manager,
                                                   const std::string& queue) {
  std::optional<Reply> newest;
  const auto deadline = Clock::now() + max_drain_time;
  try {
    do {
      newest = manager.get_nowait(queue);
    } while (Clock::now() < deadline);
  } catch (const EmptyQueueError&) {
  }
  return newest;
}

StatusFigures StatusRefresher::fetch_figures(bool& answered) {
  StatusManager& manager = ensure_connection_();
  const std::string& event = manager.get_event();
  const std::string& queue = manager.get_status();
  // Records that came after an earlier cycle gave up are older than the one asked for below,
  // so they are taken out first; the newest of them is shown should this cycle's own record
  // not come in time (an agent that always answers late is still seen, a cycle behind).
  const std::optional<Reply> waiting = drain_queue_(manager, queue);
  manager.set(event);
  try {
    const Reply reply = manager.get(queue, get_timeout_seconds);
    answered = true;
    return read_figures(reply.value());
  } catch (const EmptyQueueError&) {
    if (!waiting) throw;
    answered = true;
    return read_figures(waiting->value());
  }
}

CycleResult StatusRefresher::refresh_status() {
  CycleResult result;
  bool server_answered = false;
  key_refused_ = false;
  try {
    result.figures = fetch_figures(server_answered);
    result.texts = texts_for(*result.figures);
    write(result.texts);
    return result;
  } catch (const AuthenticationError& error) {
    key_refused_ = true;
    result.reason = error.what();
  } catch (const ReplyError& error) {
    server_answered = true;
    result.reason = error.what();
  } catch (const std::exception& error) {
    result.reason = error.what();
  }
  // The server answered cleanly: give back the references before starting afresh (close sends
  // nothing once the owner is stopping).
  if (manager_) {
    if (server_answered) manager_->close(std::chrono::milliseconds(1000));
    connections_before_ += manager_->connections_opened();
    manager_.reset();
  }
  result.texts = reset_texts();
  reset_status_();
  return result;
}

void StatusRefresher::refresh_status_auto(const Sleep& sleep) {
  StatusLog log;
  do {
    log.saw(refresh_status(), key_refused_);
  } while (sleep(pause_after_cycle()));
}

void StatusRefresher::close(std::chrono::milliseconds budget) {
  if (!manager_) return;
  manager_->close(budget);
  connections_before_ += manager_->connections_opened();
  manager_.reset();
}

int StatusRefresher::connections_opened() const {
  return connections_before_ + (manager_ ? manager_->connections_opened() : 0);
}

}  // namespace vyn::remote
