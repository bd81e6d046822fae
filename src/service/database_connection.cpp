/*
 * Opens one ODBC connection from a connection string and runs single statements on it. Handles
 * owns an ODBC 3 environment and a connection allocated under it, and disconnects when destroyed
 * if the connect succeeded. DatabaseConnection holds Handles through a unique_ptr, so after a move
 * or close it is empty and fetch_one_row throws.
 */
#include "service/database_connection.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "service/odbc_handle.h"

namespace vyn::service {
namespace {

// ODBC takes integer attribute values in its pointer argument.
SQLPOINTER integer_attribute(std::uintptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

// The version must be chosen before a connection handle is allocated under the environment.
odbc::Environment odbc3_environment() {
  odbc::Environment environment;
  environment.check(
      SQLSetEnvAttr(environment.get(), SQL_ATTR_ODBC_VERSION, integer_attribute(SQL_OV_ODBC3), 0),
      "cannot select ODBC 3");
  return environment;
}

}  // namespace

struct DatabaseConnection::Handles {
  // Declared before connection so it is built first and destroyed after the connection allocated
  // under it.
  odbc::Environment environment = odbc3_environment();
  odbc::Connection connection{environment.get()};
  bool connected = false;

  ~Handles() {
    // Only a successful connect is undone; a failed or unattempted one is not disconnected.
    if (connected) SQLDisconnect(connection.get());
  }
};

DatabaseConnection::DatabaseConnection(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles)) {}
DatabaseConnection::DatabaseConnection(DatabaseConnection&&) noexcept = default;
DatabaseConnection& DatabaseConnection::operator=(DatabaseConnection&&) noexcept = default;
DatabaseConnection::~DatabaseConnection() = default;

DatabaseConnection DatabaseConnection::open(std::string_view connection_string,
                                            std::chrono::seconds login_timeout) {
  // Converted before any handle exists, so a bad value fails without touching the driver.
  std::basic_string<SQLWCHAR> wide = odbc::to_wide(connection_string);
  auto handles = std::make_unique<Handles>();
  handles->connection.check(
      SQLSetConnectAttr(handles->connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                        integer_attribute(static_cast<std::uintptr_t>(login_timeout.count())), 0),
      "cannot set the login timeout");
  // SQL_NTS relies on the wide string's terminating null; SQL_DRIVER_NOPROMPT makes missing
  // details fail instead of showing a dialog.
  const SQLRETURN result = SQLDriverConnectW(handles->connection.get(), nullptr, wide.data(),
                                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The wide copy holding the password is zeroed before the result is checked, so it is wiped even
  // when the connect fails and check throws.
  std::fill(wide.begin(), wide.end(), SQLWCHAR{0});
  handles->connection.check(result, "cannot connect");
  // Set only after check succeeds, so ~Handles does not disconnect after a failed connect.
  handles->connected = true;
  return DatabaseConnection(std::move(handles));
}

bool DatabaseConnection::fetch_one_row(std::string_view statement, std::chrono::seconds timeout) {
  if (!handles_ || !handles_->connected) throw DatabaseError("the database connection is closed");
  // Each call allocates its own statement handle, freed on return.
  const odbc::Statement cursor(handles_->connection.get());
  cursor.check(SQLSetStmtAttr(cursor.get(), SQL_ATTR_QUERY_TIMEOUT,
                              integer_attribute(static_cast<std::uintptr_t>(timeout.count())), 0),
               "cannot set the query timeout");
  std::basic_string<SQLWCHAR> text = odbc::to_wide(statement);
  const SQLRETURN executed = SQLExecDirectW(cursor.get(), text.data(), SQL_NTS);
  // A statement that yields no result set can report SQL_NO_DATA; that counts as no row rather
  // than a failure.
  if (executed == SQL_NO_DATA) return false;
  cursor.check(executed, "the statement failed");
  const SQLRETURN fetched = SQLFetch(cursor.get());
  if (fetched == SQL_NO_DATA) return false;
  cursor.check(fetched, "cannot fetch a row");
  // Only the first row is fetched; any others go with the statement handle.
  return true;
}

// Destroys Handles, which disconnects; later fetch_one_row calls throw.
void DatabaseConnection::close() noexcept { handles_.reset(); }

}  // namespace vyn::service
