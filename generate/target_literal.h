// Literals for a target engine: every value written so that the engine reads it back exactly, and
// so that no literal holds a ";", a line break or anything else a script runner cuts at. Characters
// that would are built with the engine's own functions (char(59) in SQLite, chr(10) in
// PostgreSQL) and joined with "||".
#pragma once

#include <string>
#include <string_view>

#include "generate_run.h"

namespace kestrow {

// A value the target engine cannot hold (a NUL inside a PostgreSQL text, NaN for an SQLite REAL,
// ...). `Reason()` says what; the field and record are added by whoever knows them.
class EValueNotHeld : public EInvalidOp {
  public:
    explicit EValueNotHeld(std::string reason) : EInvalidOp(reason), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

// A text: SQLite writes every byte (NUL too, through char(0)); PostgreSQL refuses NUL.
void AppendTargetText(std::string& out, std::string_view text, TDialect dialect);
// A double, bit for bit: the shortest text that the engine parses back to the same bits, or an
// exact expression where no text does. SQLite refuses NaN and -0 (a REAL column keeps neither);
// PostgreSQL writes 'NaN', 'Infinity', '-Infinity' and '-0' as quoted texts.
void AppendTargetReal(std::string& out, double value, TDialect dialect);
// Bytes: X'..' for SQLite, '\x..' for PostgreSQL, lower-case hex.
void AppendTargetBlob(std::string& out, std::string_view bytes, TDialect dialect);

}  // namespace kestrow
