#pragma once

#include <string>
#include <string_view>

#include "service/config.h"

namespace vyn::service {

// The ODBC driver and port every agent database is reached through.
inline constexpr std::string_view database_driver = "SQL Server";
inline constexpr int database_port = 1433;

// One attribute value as a connection string carries it: unchanged, or enclosed in braces with
// every '}' doubled when it holds ';', '{' or '}' or begins or ends with a blank.
std::string quote_connection_value(std::string_view value);

// DRIVER={SQL Server};SERVER=..;PORT=1433;DATABASE=..;UID=..;PWD=.. for one agent; an absent
// value is written as an empty one. The result holds the password: never log or show it.
std::string connection_string(const DbConfig& config);

}  // namespace vyn::service
