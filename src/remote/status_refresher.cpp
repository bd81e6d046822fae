#include "remote/status_refresher.h"

#include <algorithm>

#include "remote/errors.h"
#include "remote/status_log.h"
#include "service/errors.h"

namespace vyn::remote {
namespace {

// Stale records beyond this many are left for later cycles.
constexpr std::int64_t max_stale_records = 16;

Figure figure_of(const std::optional<PickleValue>& value, const char* key) {
  if (value) {
    switch (value->kind()) {
      case PickleKind::integer:
        return value->as_int();
      case PickleKind::boolean:
        return std::int64_t{value->as_bool() ? 1 : 0};
      case PickleKind::floating:
      case PickleKind::big_integer:
        return *value->as_number();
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
  const bool never_connected =
      std::visit([](auto value) { return value == 0; }, figures.connected_time);
  return {
      never_connected ? "Not Connected" : format_seconds(figures.connected_time),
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

StatusRefresher::StatusRefresher(const service::Config& config, LabelSink sink,
                                 const platform::StopFlag* stop, Timeouts timeouts)
    : config_(config), sink_(std::move(sink)), stop_(stop), timeouts_(timeouts) {}

void StatusRefresher::write(const StatusTexts& texts) {
  sink_(StatusLabel::connected, texts.connected);
  sink_(StatusLabel::runtime, texts.runtime);
  sink_(StatusLabel::reconnects, texts.reconnects);
  sink_(StatusLabel::network, texts.network);
}

void StatusRefresher::reset_status_() {
  const auto& texts = reset_texts();
  sink_(StatusLabel::connected, texts.connected);
  sink_(StatusLabel::reconnects, texts.reconnects);
  sink_(StatusLabel::runtime, texts.runtime);
  sink_(StatusLabel::network, texts.network);
}

// The port and the key are read afresh for every new client: a save may have changed them.
StatusManager& StatusRefresher::ensure_connection_() {
  if (manager_) return *manager_;
  const std::int64_t port = config_.get_status_port();
  if (port < 1 || port > 65535) {
    throw service::SettingsError("status_port " + std::to_string(port) + " is not a TCP port");
  }
  manager_.emplace(
      Endpoint{"127.0.0.1", static_cast<std::uint16_t>(port), config_.get_status_authkey()},
      timeouts_, stop_);
  manager_->connect();
  return *manager_;
}

StatusFigures StatusRefresher::fetch_figures(bool& answered) {
  StatusManager& manager = ensure_connection_();
  const std::string& event = manager.get_event();
  const std::string& queue = manager.get_status();
  // A record that came after an earlier cycle gave up is stale: take it out before asking, so
  // the record read below is the one this cycle asked for.
  for (std::int64_t stale = std::min(manager.qsize(queue), max_stale_records); stale > 0; --stale) {
    manager.get_nowait(queue);
  }
  manager.set(event);
  const Reply reply = manager.get(queue, get_timeout_seconds);
  answered = true;
  return read_figures(reply.value());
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
  // The server answered cleanly: give back the references before starting afresh (unless the
  // owner is stopping and must not wait).
  if (manager_) {
    if (server_answered && !(stop_ && stop_->load()))
      manager_->close(std::chrono::milliseconds(1000));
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
