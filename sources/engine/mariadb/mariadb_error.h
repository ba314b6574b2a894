// MariaDB's failures as engine errors.
#pragma once

#include <mysql.h>

#include "generate/errors.h"

namespace kestrow {

// The connection's last failure: the server's message under its SQL state, the error number as
// the native error.
EDBEngineError MariaDbError(MYSQL* conn);
// The same for a prepared statement.
EDBEngineError MariaDbError(MYSQL_STMT* stmt);

}  // namespace kestrow
