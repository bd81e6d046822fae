#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/odbc_api.h"
#include "service/database_connection.h"

namespace vyn::service::odbc {

// Every record the ODBC layer holds for a handle, as "[SQLSTATE] text (native error)" joined
// with "; ".
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle);

// Throws DatabaseError with `what` and the handle's diagnostics unless `result` succeeded.
void check(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, std::string_view what);

// Owns one ODBC handle of kind `Type`, allocated under `parent`, and frees it.
template <SQLSMALLINT Type>
class Handle {
 public:
  explicit Handle(SQLHANDLE parent = SQL_NULL_HANDLE) {
    const SQLRETURN result = SQLAllocHandle(Type, parent, &handle_);
    if (!SQL_SUCCEEDED(result)) {
      handle_ = SQL_NULL_HANDLE;
      if constexpr (Type != SQL_HANDLE_ENV) {
        odbc::check(result, Type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent,
                    "cannot allocate an ODBC handle");
      }
      throw DatabaseError("the ODBC driver manager is not usable");
    }
  }
  ~Handle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(Type, handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, SQLHANDLE{})) {}
  Handle& operator=(Handle&&) = delete;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  void check(SQLRETURN result, std::string_view what) const {
    odbc::check(result, Type, handle_, what);
  }

 private:
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using Environment = Handle<SQL_HANDLE_ENV>;
using Connection = Handle<SQL_HANDLE_DBC>;
using Statement = Handle<SQL_HANDLE_STMT>;

// Text in memory is UTF-8; the wide ODBC API takes UTF-16.
std::basic_string<SQLWCHAR> to_wide(std::string_view text);
std::string from_wide(const SQLWCHAR* text, std::size_t length);

}  // namespace vyn::service::odbc
