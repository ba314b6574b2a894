// How a dataset over a statement's result moves among its rows. Each way of moving keeps memory
// bounded and reaches any row it has seen (or any row of a key order) without reading the result
// again from its start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/dataset.h"
#include "sources/engine/driver.h"

namespace kestrow {

class TRowNavigator {
  public:
    virtual ~TRowNavigator() = default;

    // The result's columns (also those the dataset keeps for itself).
    virtual const std::vector<TColumnInfo>& Columns() const = 0;

    // Moves; false when there is no such row. Next and Prior keep the current row when they fail.
    virtual bool First() = 0;
    virtual bool Last() = 0;
    virtual bool Next() = 0;
    virtual bool Prior() = 0;
    // A value of the current row; false for no value. Bytes stay valid until the next move.
    virtual bool Read(int column, TFieldData& data) = 0;

    // What identifies the current row to GotoMark.
    virtual std::string Mark() = 0;
    // Makes the marked row current; false, with the current row kept, when it is gone.
    virtual bool GotoMark(std::string_view mark) = 0;

    // Where the current row stands (see TDataSet::Place); nothing when unknown.
    virtual std::optional<TRecordPlace> Place() = 0;
    // Makes current a row near `fraction` of the way; false when there is no row.
    virtual bool MoveToPlace(double fraction) = 0;

    // After the data changed through the dataset: forgets what was read and makes the marked row
    // current; false when it is not there.
    virtual bool Refind(const std::string& mark) { return GotoMark(mark); }
    // After the current row was deleted through the dataset: the row after it becomes current,
    // or the new last one; false when no row is left.
    virtual bool RemoveCurrent() { return false; }
};

// A cursor that counts the rows it steps over (read or skipped) into a counter of its owner.
class TCountingCursor : public TResultCursor {
  public:
    TCountingCursor(std::unique_ptr<TResultCursor> cursor, std::int64_t& counter)
        : cursor_(std::move(cursor)), counter_(counter) {}
    const std::vector<TColumnInfo>& Columns() const override { return cursor_->Columns(); }
    bool Next() override {
        const bool moved = cursor_->Next();
        if (moved) ++counter_;
        return moved;
    }
    std::int64_t Skip(std::int64_t count) override {
        const std::int64_t skipped = cursor_->Skip(count);
        counter_ += skipped;
        return skipped;
    }
    bool Read(int column, TFieldData& data) override { return cursor_->Read(column, data); }

  private:
    std::unique_ptr<TResultCursor> cursor_;
    std::int64_t& counter_;
};

}  // namespace kestrow
