// PostgreSQL's failures as engine errors.
#pragma once

#include <libpq-fe.h>

#include "generate/errors.h"

namespace kestrow {

// The server's failure in `result` (or, without one, the connection's message): the primary
// message, with the detail and the hint as further entries under the same SQL state.
EDBEngineError PgError(PGconn* conn, const PGresult* result);

}  // namespace kestrow
