#include "spill_navigator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sources/engine/stored_row.h"

namespace kestrow {

TSpillNavigator::TSpillNavigator(std::unique_ptr<TResultCursor> cursor)
    : cursor_(std::move(cursor)), columns_(cursor_->Columns()) {}

TSpillNavigator::~TSpillNavigator() = default;

bool TSpillNavigator::ReadAhead() {
    if (!unspilled_) {
        if (cursor_ == nullptr) return false;
        if (!cursor_->Next()) {
            // The whole result is in the spill file now; the engine's statement is done with.
            cursor_.reset();
            return false;
        }
        stored_.clear();
        StoreRow(*cursor_, columns_, stored_);
        unspilled_ = true;
    }
    // Should the spill file fail, the cursor's row waits in `stored_` for the next try, so that
    // no row of the result goes missing.
    rowLoaded_ = false;
    spill_.Append(stored_);
    unspilled_ = false;
    return true;
}

bool TSpillNavigator::ReadUpTo(std::int64_t row) {
    while (spill_.Count() <= row) {
        if (!ReadAhead()) return false;
    }
    return true;
}

void TSpillNavigator::Land(std::int64_t row) {
    current_ = row;
    rowLoaded_ = false;
}

bool TSpillNavigator::First() {
    if (!ReadUpTo(0)) return false;
    Land(0);
    return true;
}

bool TSpillNavigator::Last() {
    while (ReadAhead()) {
    }
    if (spill_.Count() == 0) return false;
    Land(spill_.Count() - 1);
    return true;
}

bool TSpillNavigator::Next() {
    if (!ReadUpTo(current_ + 1)) return false;
    Land(current_ + 1);
    return true;
}

bool TSpillNavigator::Prior() {
    if (current_ <= 0) return false;
    Land(current_ - 1);
    return true;
}

bool TSpillNavigator::Read(int column, TFieldData& data) {
    if (current_ < 0) throw EDatabaseError("There is no current row to read");
    // The newest row is still the cursor's own row: no need to read it back.
    const bool newest = current_ == spill_.Count() - 1;
    if (cursor_ != nullptr && !unspilled_ && newest) return cursor_->Read(column, data);
    if (!rowLoaded_) {
        row_ = spill_.Read(current_);
        rowLoaded_ = true;
    }
    return ReadStoredValue(row_, columns_, column, data);
}

std::string TSpillNavigator::Mark() {
    std::string mark(sizeof current_, '\0');
    std::memcpy(mark.data(), &current_, sizeof current_);
    return mark;
}

bool TSpillNavigator::GotoMark(std::string_view mark) {
    std::int64_t row = -1;
    if (mark.size() != sizeof row) return false;
    std::memcpy(&row, mark.data(), sizeof row);
    if (row < 0 || !ReadUpTo(row)) return false;
    Land(row);
    return true;
}

std::optional<TRecordPlace> TSpillNavigator::Place() {
    if (current_ < 0) return std::nullopt;
    const auto row = static_cast<double>(current_);
    const std::int64_t count = spill_.Count();
    // Before the end is known, the rows read so far stand in for the whole result.
    if (!EndKnown()) return TRecordPlace{row / static_cast<double>(count), false};
    return TRecordPlace{count > 1 ? row / static_cast<double>(count - 1) : 0.0, true};
}

bool TSpillNavigator::MoveToPlace(double fraction) {
    while (ReadAhead()) {
    }
    const std::int64_t count = spill_.Count();
    if (count == 0) return false;
    const double within = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    Land(std::llround(within * static_cast<double>(count - 1)));
    return true;
}

}  // namespace kestrow
