#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyn::service {

// A failure the ODBC layer reported; the message is the driver's diagnostic text.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One open ODBC connection, owned by whoever holds it; releasing it closes it.
class DatabaseConnection {
 public:
  // Connects with `connection_string` through the wide API (ODBC 3), the login timeout set
  // first. Throws DatabaseError with the driver's diagnostics, which never hold the string.
  static DatabaseConnection open(std::string_view connection_string,
                                 std::chrono::seconds login_timeout);

  DatabaseConnection(DatabaseConnection&&) noexcept;
  DatabaseConnection& operator=(DatabaseConnection&&) noexcept;
  ~DatabaseConnection();

  // Runs `statement` with a query timeout and tells whether it gave a first row; its cursor
  // is gone again on return. Throws DatabaseError when the statement fails.
  bool fetch_one_row(std::string_view statement, std::chrono::seconds timeout);

  // Disconnects now (also done on destruction).
  void close() noexcept;

 private:
  struct Handles;
  explicit DatabaseConnection(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace vyn::service
