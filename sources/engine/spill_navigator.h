// Moving among the rows of a result that has no key to seek by (a free SELECT, a view, a table
// without key): the rows read so far are kept in a spill file, so that any earlier row is one seek
// away. The statement runs once, except after a long walk forward (a generation run): from then
// on the rows are only passed, and a move back among them runs the statement again (when it
// leaves the database as it was) to fill the spill file up to there.
#include <functional>

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sources/engine/row_navigator.h"
#include "sources/engine/spill_file.h"

namespace kestrow {

class TSpillNavigator : public TRowNavigator {
  public:
    // Runs the statement again, or throws when it must not run twice.
    using TReopen = std::function<std::unique_ptr<TResultCursor>()>;

    // Reads from `cursor`, which has not been moved yet.
    explicit TSpillNavigator(std::unique_ptr<TResultCursor> cursor, TReopen reopen = {});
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
    bool EndKnown() const { return cursor_ == nullptr && !Passing(); }
    const TSpillFile& Spill() const { return spill_; }

  private:
    // Steps the cursor to the next row of the result and spills it; false at the end.
    bool ReadAhead();
    // Reads until row `row` has been read; false when the result ends before it.
    bool ReadUpTo(std::int64_t row);
    void Land(std::int64_t row);
    // Whether the cursor went on past the spill file without keeping its rows.
    bool Passing() const { return cursorRow_ >= spill_.Count(); }
    // Steps the cursor on without keeping the row; false at the end.
    bool Pass();
    // Runs the statement again and spills from the end of the file up to `row`.
    bool Refill(std::int64_t row);

    std::unique_ptr<TResultCursor> cursor_;  // released once the result is read to its end
    TReopen reopen_;
    std::int64_t cursorRow_ = -1;  // the row the cursor is on (or passed last, once released)
    int streak_ = 0;               // Next moves in a row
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
