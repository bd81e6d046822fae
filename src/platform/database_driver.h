#pragma once

namespace vyn::platform {

// Settles the process environment for the database driver before its first connect; safe to
// call from any thread, repeatedly. Off Windows the driver is FreeTDS, whose automatic protocol
// fallback hangs for ever on a server that never answers and sends the password in clear text
// to it: the TDS version is pinned to 7.4 unless TDSVER already names one.
void prepare_database_driver();

// Whether the driver reads "}}" in a braced connection string value as one '}', as ODBC says.
// FreeTDS before 1.3.21 does not: it ends a braced value at the first "};" and keeps "}}" as it
// stands (Debian 12 and 13 ship 1.3.17).
bool database_driver_doubles_braces();

}  // namespace vyn::platform
