#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/config.h"

namespace vyn::service {

// The ODBC driver and port every agent database is reached through.
inline constexpr std::string_view database_driver = "SQL Server";
inline constexpr int database_port = 1433;
// A database login carries at most this many characters of password (the server's own limit:
// a driver cuts a longer one short).
inline constexpr std::size_t max_database_password_characters = 128;

// How the driver reads an attribute value in braces.
enum class BracedValues {
  // ODBC's rule: "}}" stands for '}', and the first '}' alone ends the value (the Windows driver).
  doubled,
  // As FreeTDS before 1.3.21 reads them: the value ends at the first "};" (or at the end of the
  // string, its last '}' kept), and "}}" stays two braces.
  verbatim,
};
// How the platform's driver reads them.
BracedValues driver_braced_values();

// One attribute value as a connection string carries it to a driver that reads braced values as
// `braces` says: unchanged, or enclosed in braces when the driver needs them to read it whole
// (ODBC: a ';', '{' or '}', or a blank at either end; verbatim: a ';', a '{' at its start, or a
// blank at either end), every '}' doubled for `doubled`. Nothing when the driver cannot be given
// the value intact (verbatim: a value in braces that holds a '}').
std::optional<std::string> quote_connection_value(std::string_view value, BracedValues braces);

// DRIVER={SQL Server};SERVER=..;PORT=1433;DATABASE=..;UID=..;PWD=..; for one agent (each
// attribute ends with ';', which no braced value then ends the string). An absent value is
// written as an empty one. Throws DatabaseError naming the key, before anything connects, for a
// value that the string cannot carry or a password longer than a login carries. The result holds
// the password: never log or show it.
std::string connection_string(const DbConfig& config, BracedValues braces = driver_braced_values());

// Every form in which a driver given `password` could repeat it: as it is, as the connection
// string quotes it (either way), with its braces doubled, and each of those cut short at
// max_database_password_characters. Longest first.
std::vector<std::string> echoed_password_forms(std::string_view password);

}  // namespace vyn::service
