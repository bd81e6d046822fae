#pragma once

// The ODBC API headers. On Windows they rely on the Windows types being declared first.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
