// Looking at a cursor dataset from a test: its current record as one text, and what a move costs
// the engine.
#pragma once

#include <string>

#include "sources/engine/cursor_dataset.h"

namespace kestrow::testing {

// Every field of the current record, "<null>" for no value, each followed by "|".
inline std::string RowText(const TDataSet& dataSet) {
    std::string row;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        row += dataSet.Fields(i).ValueIsNull() ? "<null>" : dataSet.Fields(i).TextValue();
        row += '|';
    }
    return row;
}

// Rows the engine steps for `move`.
template <typename Move>
std::int64_t RowsSteppedBy(const TCursorDataSet& dataSet, Move move) {
    const std::int64_t before = dataSet.RowsStepped();
    move();
    return dataSet.RowsStepped() - before;
}

}  // namespace kestrow::testing
