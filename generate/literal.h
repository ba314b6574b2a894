// SQL literals of field values, as the generator writes them into VALUES clauses.
#pragma once

#include <string>
#include <string_view>

#include "field.h"

namespace kestrow {

// The single-quoted literal of a text: apostrophes and number signs doubled, a control character
// c written as "#" followed by the character 48 + c; empty text gives empty output.
std::string QuoteText(std::string_view text);
void AppendQuotedText(std::string& out, std::string_view text);

// The literal of the field on its dataset's current record: "Null" without a value; quoted text
// for strings and memos (an empty text as two double quotes); the text form for numbers; "T" or
// "F" in double quotes for truth values; the text form in double quotes for dates and times.
// Throws EInvalidOp "Field: %s. Data type not suported" for a type without a literal form.
std::string FieldLiteral(const TField& field);
// The same, appended to `out`, with one reading of the field.
void AppendFieldLiteral(std::string& out, const TField& field);

}  // namespace kestrow
