// Moving among the rows of a result that has no key to seek by (a free SELECT, a view, a table
// without key): the rows read so far are kept in a spill file, so that any earlier row is one seek
// away. The statement runs once: it may change data, so it is never run again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sources/engine/row_navigator.h"
#include "sources/engine/spill_file.h"

namespace kestrow {

class TSpillNavigator : public TRowNavigator {
  public:
    // Reads from `cursor`, which has not been moved yet.
    explicit TSpillNavigator(std::unique_ptr<TResultCursor> cursor);
    ~TSpillNavigator() override;

    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool First() override;
    bool Last() override;
    bool Next() override;
    bool Prior() override;
    bool Read(int column, TFieldData& data) override;
    // The record number, eight bytes.
    std::string Mark() override;
    bool GotoMark(std::string_view mark) override;
    std::optional<TRecordPlace> Place() override;
    bool MoveToPlace(double fraction) override;

    // The rows read so far, and whether they are all of the result.
    std::int64_t RowsRead() const { return spill_.Count(); }
    bool EndKnown() const { return cursor_ == nullptr; }
    const TSpillFile& Spill() const { return spill_; }

  private:
    // Steps the cursor to the next row of the result and spills it; false at the end.
    bool ReadAhead();
    // Reads until row `row` has been read; false when the result ends before it.
    bool ReadUpTo(std::int64_t row);
    void Land(std::int64_t row);

    std::unique_ptr<TResultCursor> cursor_;  // released once the result is read to its end
    std::vector<TColumnInfo> columns_;
    TSpillFile spill_;
    std::string stored_;     // the cursor's newest row in stored form
    bool unspilled_ = false;  // `stored_` has not reached the spill file yet
    std::int64_t current_ = -1;  // record number of the current row; -1 before the first move
    // The current row as the spill file holds it, once read; valid until the file is touched.
    std::string_view row_;
    bool rowLoaded_ = false;
};

}  // namespace kestrow
