// A row of a result kept apart from the engine's cursor, in a compact form: one byte telling
// whether a column holds a value, then the value (integers as variable-length numbers, strings with
// their length in front). Rows read backward, kept around the cursor or written to a spill file
// all take this form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

// Appends one value of kind `kind` (no value when `hasValue` is false). Dates are kept without
// their calendar parts, so that equal values are stored as equal bytes.
void StoreValue(TValueKind kind, bool hasValue, const TFieldData& data, std::string& out);
// Appends the current row of `cursor` (its `columns`, in order) to `out`.
void StoreRow(TResultCursor& cursor, const std::vector<TColumnInfo>& columns, std::string& out);
// Reads value `column` of a stored row of `columns`; false for no value. Bytes point into `row`.
// Throws EDatabaseError when the row is cut short.
bool ReadStoredValue(std::string_view row, const std::vector<TColumnInfo>& columns, int column,
                     TFieldData& data);

}  // namespace kestrow
