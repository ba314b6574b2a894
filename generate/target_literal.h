// Literals for a target engine: every value written so that the engine reads it back exactly, and
// so that no literal holds a ";", a line break or anything else a script runner cuts at. Characters
// that would are built with the engine's own functions (char(59) in SQLite, chr(10) in
// PostgreSQL) and joined with "||".
#pragma once

#include <string>
#include <string_view>

#include "field.h"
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

// A text: SQLite writes every byte (NUL too, through char(0)); PostgreSQL refuses NUL and bytes
// that are not UTF-8.
void AppendTargetText(std::string& out, std::string_view text, TDialect dialect);
// A double, bit for bit: the shortest text that the engine parses back to the same bits, or an
// exact expression where no text does. SQLite refuses NaN and -0 (a REAL column keeps neither);
// PostgreSQL writes 'NaN', 'Infinity', '-Infinity' and '-0' as quoted texts.
void AppendTargetReal(std::string& out, double value, TDialect dialect);
// Bytes: X'..' for SQLite, '\x..' for PostgreSQL, lower-case hex.
void AppendTargetBlob(std::string& out, std::string_view bytes, TDialect dialect);

// The literal of the field on its dataset's current record ("NULL" without a value). Where the
// engine gave more of the value than the field keeps (decimals past four places, microseconds, a
// time zone, the digits of an integer in a float column), that text is written. Throws
// EValueNotHeld for a value the target cannot hold, and EInvalidOp "Field: %s. Data type not
// suported" for a type without a literal form.
void AppendTargetFieldLiteral(std::string& out, const TField& field, TDialect dialect);

// A column name as the target reads it: a plain identifier of the target as it stands (for
// PostgreSQL in lower case, as it folds names), any other name, keywords included, in double
// quotes with each double quote inside doubled.
std::string TargetColumnName(std::string_view name, TDialect dialect);

}  // namespace kestrow
