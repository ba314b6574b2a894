// Doubles as SQLite reads them back bit for bit.
#pragma once

#include <string>

namespace kestrow {

// The shortest text that SQLite parses back to the same bits, or an exact product where no text
// does. NaN and -0 throw EValueNotHeld (a REAL column keeps neither); the infinities are 1e999
// and -1e999.
void AppendSqliteReal(std::string& out, double value);

}  // namespace kestrow
