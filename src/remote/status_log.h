#pragma once

#include <optional>

namespace vyn::remote {

struct CycleResult;

// Writes the status channel's changes of state to the program log (connected, key refused,
// no connection), not every cycle: one event when the state differs from the last one.
class StatusLog {
 public:
  void saw(const CycleResult& result, bool key_refused);

 private:
  enum class State { connected, key_refused, unreachable };
  std::optional<State> last_;
};

}  // namespace vyn::remote
