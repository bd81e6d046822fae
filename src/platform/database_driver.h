#pragma once

namespace vyn::platform {

// Settles the process environment for the database driver before its first connect; safe to
// call from any thread, repeatedly. Off Windows the driver is FreeTDS, whose automatic protocol
// fallback hangs for ever on a server that never answers and sends the password in clear text
// to it: the TDS version is pinned to 7.4 unless TDSVER already names one.
void prepare_database_driver();

}  // namespace vyn::platform
