#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vyn::remote {

// Where the agent's status server listens and the key it expects. The refresher asks afresh for
// every new connection, since a save may have changed them; either may throw when its setting
// cannot be read, which fails that cycle.
struct StatusSettings {
  std::function<std::int64_t()> port;    // checked to be a TCP port by the refresher
  std::function<std::string()> authkey;  // the key's bytes
};

// The two from any settings object that has get_status_port() and get_status_authkey() (the
// settings layer's Config), which must outlive the result.
template <typename Settings>
StatusSettings status_settings_of(const Settings& settings) {
  return {[&settings] { return settings.get_status_port(); },
          [&settings] { return settings.get_status_authkey(); }};
}

}  // namespace vyn::remote
