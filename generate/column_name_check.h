// Column names that a script cannot carry. The script runners cut a statement at the first ";"
// of a line and at a line of only "/", inside quotes too: a name holding a line break or a ";"
// would split its statement, and a piece of it could run as a statement of its own.
#pragma once

#include <string_view>

#include "generate_run.h"

namespace kestrow {

// Throws EInvalidOp naming the field when `name` holds a line break (CR or LF), a ";" or a NUL,
// or is only "/" among blanks; also when the dialect cannot take it (a PostgreSQL name that is
// not UTF-8). `dialect` nullptr: the classic form.
void CheckColumnNameCarried(std::string_view name, const TTargetDialect* dialect);

}  // namespace kestrow
