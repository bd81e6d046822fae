#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The agent's settings with their defaults; a default applies only when the section or the key
// is absent from config.ini.
namespace vyn::service::settings {

inline constexpr std::string_view default_server_host = "agent.vynmark.com";
inline constexpr std::string_view default_update_url = "https://agent.vynmark.com/";
inline constexpr std::string_view default_version_url = "https://app.vynmark.com/api/agent/version";
// The key the agent's status server expects unless status_authkey says otherwise.
inline constexpr std::string_view default_status_authkey = "vyn";

template <typename T>
struct Setting {
  std::string_view section;
  std::string_view key;
  T fallback;
};

using WholeNumber = std::int64_t;

inline constexpr Setting<bool> debug{"DEFAULT", "debug", false};
inline constexpr Setting<WholeNumber> retry_timeout{"DEFAULT", "retry_timeout", 5};
inline constexpr Setting<WholeNumber> update_interval{"DEFAULT", "update_interval", 4 * 3600};
inline constexpr Setting<std::string_view> update_url{"DEFAULT", "update_url", default_update_url};
inline constexpr Setting<std::string_view> version_url{"DEFAULT", "version_url",
                                                       default_version_url};
inline constexpr Setting<bool> update_wait{"DEFAULT", "update_wait", true};
inline constexpr Setting<WholeNumber> status_port{"DEFAULT", "status_port", 9854};
inline constexpr Setting<std::string_view> status_authkey{"DEFAULT", "status_authkey",
                                                          default_status_authkey};
inline constexpr Setting<std::string_view> server_host{"server", "host", default_server_host};
inline constexpr Setting<WholeNumber> server_port{"server", "port", 9852};
inline constexpr Setting<bool> verify_peer{"server", "verify_peer", true};

// An update_interval of zero or less means once a day.
inline constexpr WholeNumber update_interval_when_not_positive = 86400;

// Keys of an agent section, all required.
inline constexpr std::string_view agent_id = "id";
inline constexpr std::string_view agent_password = "password";
inline constexpr std::string_view db_host = "db_host";
inline constexpr std::string_view db_database = "db_database";
inline constexpr std::string_view db_user = "db_user";
inline constexpr std::string_view db_password = "db_password";
// Every key an agent section needs, in the order `check` names them.
inline constexpr std::array<std::string_view, 6> required_agent_keys{
    agent_id, agent_password, db_host, db_database, db_user, db_password};
// A section whose name begins with this is an agent section; the rest is the agent's name.
inline constexpr std::string_view agent_section_prefix = "db";

}  // namespace vyn::service::settings
