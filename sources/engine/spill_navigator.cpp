#include "spill_navigator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sources/engine/stored_row.h"

namespace kestrow {

namespace {

// Next moves in a row after which a walk forward counts as a pass that keeps nothing.
constexpr int kPassingStreak = 100'000;

}  // namespace

TSpillNavigator::TSpillNavigator(std::unique_ptr<TResultCursor> cursor, TReopen reopen)
    : cursor_(std::move(cursor)), reopen_(std::move(reopen)), columns_(cursor_->Columns()) {}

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
    cursorRow_ = spill_.Count() - 1;
    return true;
}

bool TSpillNavigator::Pass() {
    if (cursor_ == nullptr || unspilled_) return false;
    if (!cursor_->Next()) {
        // The row passed last is not kept: reading it again runs the statement again.
        cursor_.reset();
        return false;
    }
    ++cursorRow_;
    return true;
}

bool TSpillNavigator::Refill(std::int64_t row) {
    if (!reopen_) {
        throw EDatabaseError(
            "The statement changes data, so it is not run again to go back to an earlier record");
    }
    cursor_.reset();
    cursor_ = reopen_();
    const std::int64_t kept = spill_.Count();
    if (cursor_->Skip(kept) != kept) throw EDatabaseError("The result changed since it was read");
    cursorRow_ = kept - 1;
    unspilled_ = false;
    return ReadUpTo(row);
}

bool TSpillNavigator::ReadUpTo(std::int64_t row) {
    if (Passing() && spill_.Count() <= row) return Refill(row);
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
    streak_ = 0;
    if (!ReadUpTo(0)) return false;
    Land(0);
    return true;
}

bool TSpillNavigator::Last() {
    streak_ = 0;
    if (Passing()) Refill(spill_.Count());
    while (ReadAhead()) {
    }
    if (spill_.Count() == 0) return false;
    Land(spill_.Count() - 1);
    return true;
}

bool TSpillNavigator::Next() {
    ++streak_;
    // Past the spill file after a long walk: the rows are passed, not kept.
    if (current_ + 1 >= spill_.Count() && cursorRow_ == current_ &&
        (streak_ > kPassingStreak || Passing())) {
        if (!Pass()) return false;
        Land(cursorRow_);
        return true;
    }
    if (!ReadUpTo(current_ + 1)) return false;
    Land(current_ + 1);
    return true;
}

bool TSpillNavigator::Prior() {
    streak_ = 0;
    if (current_ <= 0) return false;
    if (current_ - 1 >= spill_.Count() && !ReadUpTo(current_ - 1)) return false;
    Land(current_ - 1);
    return true;
}

bool TSpillNavigator::Read(int column, TFieldData& data) {
    if (current_ < 0) throw EDatabaseError("There is no current row to read");
    // The cursor's own row needs no reading back.
    if (cursor_ != nullptr && !unspilled_ && current_ == cursorRow_) {
        return cursor_->Read(column, data);
    }
    // A passed row: the spill file is filled up to it.
    if (current_ >= spill_.Count() && !ReadUpTo(current_)) {
        throw EDatabaseError("The result changed since it was read");
    }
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
    streak_ = 0;
    Land(row);
    return true;
}

std::optional<TRecordPlace> TSpillNavigator::Place() {
    if (current_ < 0) return std::nullopt;
    const auto row = static_cast<double>(current_);
    const std::int64_t count = spill_.Count();
    // Before the end is known, the rows read so far stand in for the whole result.
    if (!EndKnown()) {
        return TRecordPlace{row / static_cast<double>(std::max(count, cursorRow_ + 1)), false};
    }
    return TRecordPlace{count > 1 ? row / static_cast<double>(count - 1) : 0.0, true};
}

bool TSpillNavigator::MoveToPlace(double fraction) {
    streak_ = 0;
    if (Passing()) Refill(spill_.Count());
    while (ReadAhead()) {
    }
    const std::int64_t count = spill_.Count();
    if (count == 0) return false;
    const double within = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    Land(std::llround(within * static_cast<double>(count - 1)));
    return true;
}

}  // namespace kestrow
