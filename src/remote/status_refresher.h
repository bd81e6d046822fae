#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "remote/status_format.h"
#include "remote/status_manager.h"
#include "remote/status_settings.h"

namespace vyn::remote {

enum class StatusLabel { connected, runtime, reconnects, network };

// The five figures of a status record that the panel shows.
struct StatusFigures {
  Figure connected_time;
  Figure run_time;
  Figure qty_reconnects;
  Figure bytes_sent;
  Figure bytes_recd;
};

// The value labels' texts, top to bottom.
struct StatusTexts {
  std::string connected;
  std::string runtime;
  std::string reconnects;
  std::string network;
  friend bool operator==(const StatusTexts&, const StatusTexts&) = default;
};

// What the panel shows while the agent cannot be reached.
const StatusTexts& reset_texts();
// What "Server Connection" shows instead while the agent refuses the key.
inline constexpr std::string_view key_refused_text = "Key refused";
StatusTexts texts_for(const StatusFigures& figures);
// The figures of a status record; a missing or non-numeric value is a ProtocolError.
StatusFigures read_figures(const PickleValue& record);

struct CycleResult {
  std::optional<StatusFigures> figures;  // empty when the cycle failed
  StatusTexts texts;
  std::string reason;  // why it failed
};

// The refresh cycle of the status panel, without any widget: each cycle hands its label changes
// to a sink, in the order the labels are written. Every failure writes the reset texts and drops
// the client so that the next cycle starts afresh.
class StatusRefresher {
 public:
  using LabelSink = std::function<void(StatusLabel, const std::string&)>;
  // Sleeps for the pause and answers false when the refresher should stop.
  using Sleep = std::function<bool(std::chrono::milliseconds)>;

  static constexpr std::chrono::milliseconds pause{1000};
  // After the server refused the key: each attempt costs it a thread and a traceback.
  static constexpr std::chrono::milliseconds pause_after_refused_key{5000};
  static constexpr std::int64_t get_timeout_seconds = 2;

  StatusRefresher(StatusSettings settings, LabelSink sink, const platform::StopFlag* stop = nullptr,
                  Timeouts timeouts = {});

  CycleResult refresh_status();
  // Cycles with a pause after each until `sleep` answers false.
  void refresh_status_auto(const Sleep& sleep);
  std::chrono::milliseconds pause_after_cycle() const {
    return key_refused_ ? pause_after_refused_key : pause;
  }
  // Gives the server back what the client holds, within `budget`.
  void close(std::chrono::milliseconds budget = std::chrono::milliseconds(50));
  int connections_opened() const;

 private:
  void reset_status_();
  void write(const StatusTexts& texts);
  StatusManager& ensure_connection_();
  std::optional<Reply> drain_queue_(StatusManager& manager, const std::string& queue);
  // `answered` turns true once the server has sent a record (the channel is in step).
  StatusFigures fetch_figures(bool& answered);

  StatusSettings settings_;
  LabelSink sink_;
  const platform::StopFlag* stop_;
  Timeouts timeouts_;
  std::optional<StatusManager> manager_;
  bool key_refused_ = false;
  int connections_before_ = 0;
};

}  // namespace vyn::remote
