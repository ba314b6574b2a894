/*
 * An in-memory dataset that keeps its records column by column: each column holds a null flag per
 * record plus one typed vector (integers, reals or texts), and `ids_` holds a stable id per record
 * at the same positions. `AppendRecord`, `DoPost` and `DoDelete` must change every column vector
 * and `ids_` together, so the record at position i is always index i everywhere. Navigation only
 * moves `current_` (-1 when there is no current record). Edits and inserts go into `buffer_` and
 * are written to the columns only by `DoPost`. Bookmarks carry the record's id, not its position,
 * so they survive inserts and deletes elsewhere.
 */
#include "memory_dataset.h"

#include <cmath>
#include <cstring>

#include "errors.h"
#include "field_convert.h"

namespace kestrow {

namespace {

// The integer a value of an integer-kept field is stored as.
std::int64_t IntegerOf(TFieldType type, const TFieldValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        // A BCD column keeps TBcdValue units, so a plain integer is scaled: 3 is stored as 30000,
        // the same as TBcdValue{30000}.
        return type == TFieldType::ftBCD ? *i * 10'000 : *i;
    }
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    return std::get<TBcdValue>(value).units;
}

double RealOf(const TFieldValue& value) {
    // Integers are accepted into real columns and widened here.
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    return std::get<double>(value);
}

}  // namespace

TMemoryDataSet::TMemoryDataSet(std::string name) : TDataSet(std::move(name)) {}

void TMemoryDataSet::DefineField(std::string fieldName, TFieldType dataType, int size) {
    // Columns can only be added while closed, since `DoOpen` turns them into fields.
    if (Active()) Error("Cannot perform this operation on an open dataset");
    Column column{std::move(fieldName), dataType, size, ValueKindOf(dataType), {}, {}, {}, {}};
    const auto count = ids_.size();
    // Records that already exist get null in the new column, with placeholder slots below so the
    // vectors match `ids_` in length.
    column.nulls.assign(count, 1);
    switch (column.storage) {
        case TValueKind::Integer:
        case TValueKind::DateTime:
            column.integers.assign(count, 0);
            break;
        case TValueKind::Real:
            column.reals.assign(count, 0);
            break;
        case TValueKind::Bytes:
            column.texts.assign(count, {});
            break;
    }
    columns_.push_back(std::move(column));
}

void TMemoryDataSet::CheckValue(const Column& column, const TFieldValue& value) const {
    if (IsNullValue(value)) return;
    // A null fits any column. Integers fit integer and real storage; booleans fit only ftBoolean
    // and BCD values only ftBCD, although both are kept as integers.
    const bool integer = std::holds_alternative<std::int64_t>(value);
    bool fits = false;
    switch (column.storage) {
        case TValueKind::Integer:
            fits = integer ||
                   (column.type == TFieldType::ftBoolean && std::holds_alternative<bool>(value)) ||
                   (column.type == TFieldType::ftBCD && std::holds_alternative<TBcdValue>(value));
            break;
        case TValueKind::DateTime:
            fits = std::holds_alternative<TDateTimeValue>(value);
            break;
        case TValueKind::Real:
            fits = integer || std::holds_alternative<double>(value);
            break;
        case TValueKind::Bytes:
            fits = std::holds_alternative<std::string>(value);
            break;
    }
    if (!fits) Error(FormatMessage("Invalid value for field '%s'", column.name));
}

void TMemoryDataSet::StoreValue(Column& column, std::size_t at, const TFieldValue& value,
                                bool insert) {
    const bool isNull = IsNullValue(value);
    // `insert` true grows the vector at `at` (new record); false overwrites the existing slot
    // (posted edit).
    auto put = [&](auto& vector, auto item) {
        if (insert) {
            vector.insert(vector.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        } else {
            vector[at] = std::move(item);
        }
    };
    put(column.nulls, static_cast<std::uint8_t>(isNull ? 1 : 0));
    switch (column.storage) {
        case TValueKind::Integer:
            // A null still takes a slot, holding 0 or an empty text, so positions stay aligned
            // across vectors.
            put(column.integers, isNull ? std::int64_t{0} : IntegerOf(column.type, value));
            break;
        case TValueKind::DateTime:
            put(column.integers,
                isNull ? std::int64_t{0} : PackDateTime(std::get<TDateTimeValue>(value)));
            break;
        case TValueKind::Real:
            put(column.reals, isNull ? 0.0 : RealOf(value));
            break;
        case TValueKind::Bytes:
            put(column.texts, isNull ? std::string() : std::get<std::string>(value));
            break;
    }
}

TFieldValue TMemoryDataSet::LoadValue(const Column& column, std::size_t at) const {
    // Null returns the empty value; booleans and BCD are rebuilt from the stored integer using the
    // column's declared type.
    if (column.nulls[at]) return {};
    switch (column.storage) {
        case TValueKind::Integer:
            if (column.type == TFieldType::ftBoolean) return column.integers[at] != 0;
            if (column.type == TFieldType::ftBCD) return TBcdValue{column.integers[at]};
            return column.integers[at];
        case TValueKind::DateTime:
            return UnpackDateTime(column.integers[at]);
        case TValueKind::Real:
            return column.reals[at];
        case TValueKind::Bytes:
            return column.texts[at];
    }
    return {};
}

void TMemoryDataSet::AppendRecord(const std::vector<TFieldValue>& values) {
    if (values.size() != columns_.size()) {
        Error("The record has " + std::to_string(values.size()) + " values for " +
              std::to_string(columns_.size()) + " fields");
    }
    // Every value is checked before any is stored, so a check that stops the call leaves no column
    // longer than the others.
    for (std::size_t i = 0; i < columns_.size(); ++i) CheckValue(columns_[i], values[i]);
    const auto at = ids_.size();
    for (std::size_t i = 0; i < columns_.size(); ++i) StoreValue(columns_[i], at, values[i], true);
    // Ids only grow and are never reused, so a bookmark to a deleted record cannot land on a later
    // one.
    ids_.push_back(nextId_++);
}

void TMemoryDataSet::DoOpen() {
    for (const auto& column : columns_) AddField(column.name, column.type, column.size);
    // Opening leaves no current record; a call to `DoFirst` is needed to reach one.
    current_ = -1;
}

void TMemoryDataSet::DoClose() {
    current_ = -1;
    editing_ = inserting_ = false;
    buffer_.clear();
}

bool TMemoryDataSet::DoFirst() {
    current_ = ids_.empty() ? -1 : 0;
    return current_ >= 0;
}

bool TMemoryDataSet::DoLast() {
    current_ = static_cast<std::int64_t>(ids_.size()) - 1;
    return current_ >= 0;
}

std::optional<TRecordPlace> TMemoryDataSet::DoPlace() const {
    const auto count = static_cast<std::int64_t>(ids_.size());
    if (current_ < 0) return std::nullopt;
    if (count <= 1) return TRecordPlace{0, true};
    // The place is the position as a fraction of the last index: record 2 of 5 gives 2/4 = 0.5; a
    // single record gives 0.
    return TRecordPlace{static_cast<double>(current_) / static_cast<double>(count - 1), true};
}

bool TMemoryDataSet::DoMoveToPlace(double fraction) {
    const auto count = static_cast<std::int64_t>(ids_.size());
    if (count == 0) return false;
    // The reverse of `DoPlace`: 0.5 with 5 records gives llround(2.0) = 2.
    current_ = std::llround(fraction * static_cast<double>(count - 1));
    return true;
}

bool TMemoryDataSet::DoNext() {
    if (current_ + 1 >= static_cast<std::int64_t>(ids_.size())) return false;
    ++current_;
    return true;
}

bool TMemoryDataSet::DoPrior() {
    if (current_ <= 0) return false;
    --current_;
    return true;
}

TMark TMemoryDataSet::DoMark() const {
    // Without a current record there is no mark.
    if (current_ < 0) return std::nullopt;
    TBookmark mark;
    const std::uint64_t id = ids_[static_cast<std::size_t>(current_)];
    mark.data.assign(reinterpret_cast<const char*>(&id), sizeof id);
    return mark;
}

bool TMemoryDataSet::DoGotoMark(const TBookmark& mark) {
    std::uint64_t id = 0;
    // A mark of another size is refused; an id no longer present (deleted record) also yields
    // false after a linear search.
    if (mark.data.size() != sizeof id) return false;
    std::memcpy(&id, mark.data.data(), sizeof id);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == id) {
            current_ = static_cast<std::int64_t>(i);
            return true;
        }
    }
    return false;
}

bool TMemoryDataSet::GetFieldData(int index, TFieldData& data) const {
    const Column& column = columns_[static_cast<std::size_t>(index)];
    // While editing or inserting, fields read the pending buffer, so unposted values are already
    // visible.
    if (editing_ || inserting_) {
        return DataFromValue(column.type, buffer_[static_cast<std::size_t>(index)], data);
    }
    if (current_ < 0) return false;
    const auto row = static_cast<std::size_t>(current_);
    if (column.nulls[row]) return false;
    switch (column.storage) {
        case TValueKind::Integer:
            data.integer = column.integers[row];
            break;
        case TValueKind::DateTime:
            data.dateTime = UnpackDateTime(column.integers[row]);
            break;
        case TValueKind::Real:
            data.real = column.reals[row];
            break;
        case TValueKind::Bytes:
            data.bytes = column.texts[row];
            break;
    }
    return true;
}

void TMemoryDataSet::DoEdit() {
    buffer_.clear();
    for (const auto& column : columns_) {
        buffer_.push_back(LoadValue(column, static_cast<std::size_t>(current_)));
    }
    // `changed_` records which fields were set, so `DoPost` rewrites only those.
    changed_.assign(columns_.size(), false);
    editing_ = true;
}

void TMemoryDataSet::DoInsert() {
    buffer_.assign(columns_.size(), TFieldValue{});
    changed_.assign(columns_.size(), false);
    beforeInsert_ = current_;
    // The new record will take the current record's position, pushing it one place down; with no
    // records it goes to position 0. `beforeInsert_` keeps the old position for `DoCancel`.
    insertAt_ = current_ < 0 ? 0 : current_;
    inserting_ = true;
}

void TMemoryDataSet::DoSetFieldData(int index, const TFieldValue& value) {
    const auto col = static_cast<std::size_t>(index);
    // Values are checked as they are set, so `DoPost` stores without checking again.
    CheckValue(columns_[col], value);
    buffer_[col] = value;
    changed_[col] = true;
}

void TMemoryDataSet::DoPost() {
    if (inserting_) {
        const auto at = static_cast<std::size_t>(insertAt_);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            StoreValue(columns_[i], at, buffer_[i], true);
        }
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(at), nextId_++);
        // After an insert the new record becomes current.
        current_ = insertAt_;
    } else {
        const auto at = static_cast<std::size_t>(current_);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (changed_[i]) StoreValue(columns_[i], at, buffer_[i], false);
        }
    }
    editing_ = inserting_ = false;
    buffer_.clear();
}

bool TMemoryDataSet::DoCancel() {
    // A cancelled insert returns to the record that was current before; a cancelled edit stays
    // where it was.
    if (inserting_) current_ = beforeInsert_;
    editing_ = inserting_ = false;
    buffer_.clear();
    return current_ >= 0;
}

bool TMemoryDataSet::DoDelete() {
    const auto at = static_cast<std::ptrdiff_t>(current_);
    for (auto& column : columns_) {
        column.nulls.erase(column.nulls.begin() + at);
        switch (column.storage) {
            case TValueKind::Integer:
            case TValueKind::DateTime:
                column.integers.erase(column.integers.begin() + at);
                break;
            case TValueKind::Real:
                column.reals.erase(column.reals.begin() + at);
                break;
            case TValueKind::Bytes:
                column.texts.erase(column.texts.begin() + at);
                break;
        }
    }
    ids_.erase(ids_.begin() + at);
    // Deleting the last record makes the new last one current; the result is false once the
    // dataset is empty.
    if (current_ >= static_cast<std::int64_t>(ids_.size())) {
        current_ = static_cast<std::int64_t>(ids_.size()) - 1;
    }
    return current_ >= 0;
}

bool TMemoryDataSet::FieldChanged(int index) const {
    // Outside an edit or insert no field counts as changed, and `changed_` is not read.
    return (editing_ || inserting_) && changed_[static_cast<std::size_t>(index)];
}

}  // namespace kestrow
