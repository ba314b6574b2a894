// What the target dialects share: the literal of a field on its current record, and the pieces
// that more than one dialect writes the same way.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "field.h"
#include "target_dialect.h"

namespace kestrow {

// The literal of the field on its dataset's current record ("NULL" without a value). Where the
// engine gave more of the value than the field keeps (decimals past four places, microseconds, a
// time zone, the digits of an integer in a float column), that text is written. Throws
// EValueNotHeld for a value the target cannot hold, and EInvalidOp "Field: %s. Data type not
// suported" for a type without a literal form.
void AppendTargetFieldLiteral(std::string& out, const TField& field, const TTargetDialect& dialect);

// How a text is written where it holds bytes that a literal may not hold as they are (control
// characters but TAB, and ";"): quoted runs of the other bytes, apostrophes doubled, and runs of
// those bytes built by a function of the engine taking their codes ("char(59)"), all joined with
// "||" (nested in parentheses when long, so that the depth of the expression stays small).
struct TTextChain {
    std::string_view codeFunction;     // "char(": the call up to its first code
    std::size_t codesPerCall = 1;      // codes one call takes
    const char* nulRefused = nullptr;  // with a NUL: EValueNotHeld with this reason; else built
};
void AppendChainedText(std::string& out, std::string_view text, const TTextChain& chain);

// `bytes` as lower-case hex digits.
void AppendHexDigits(std::string& out, std::string_view bytes);
// `bytes` as the standard hex literal X'..'.
void AppendHexLiteral(std::string& out, std::string_view bytes);

// The quoted ISO text of a date, a time or both, as TTargetDialect::AppendDateTime describes it.
void AppendIsoDateTime(std::string& out, TFieldType type, TDateTimeValue value);

// Whether `text` is a plain decimal number: sign, digits with at most one point, and an
// exponent; nothing else.
bool IsNumberText(std::string_view text);

// A decimal number reduced to its sign, its significant digits and the power of ten of the last
// one, so that equal numbers compare equal whatever their form.
struct TDecimalNumber {
    bool negative = false;
    std::string digits;
    long exponent = 0;
    bool operator==(const TDecimalNumber&) const = default;
};
// `text` is a number text (IsNumberText).
TDecimalNumber ReduceNumber(std::string_view text);

// "ON CONFLICT (key) DO NOTHING" or "ON CONFLICT (key) DO UPDATE SET c = excluded.c, ...", as
// TTargetDialect::AppendConflictClause describes it.
void AppendOnConflictClause(std::string& out, const std::vector<std::string>& key,
                            const std::vector<std::string>& updated);

// Names. Whether `name` is, in upper case, one of `keywords` (upper case and sorted).
bool IsKeywordOf(std::string_view name, std::span<const std::string_view> keywords);
// Letters, digits and "_", not starting with a digit; upper-case letters only where
// `upperCasePlain`.
bool IsPlainName(std::string_view name, bool upperCasePlain);
// `name` between two `quote` characters, each one inside doubled.
std::string QuotedName(std::string_view name, char quote);

}  // namespace kestrow
