/*
 * Keeps a dataset's rows column by column: each column has a null marker per row and one value
 * list chosen by its kind, and every list holds a slot for each row, nulls included. Rows arrive
 * checked in whole batches from the server or one by one through AppendRow, and are read back as
 * views or owned values. Write overwrites a row's slot; for texts and binary values it appends the
 * new bytes to the arena and repoints the row, so older bytes stay in the arena unreferenced.
 * EncodeRow and AppendEncodedRow carry a row as raw bytes between stores of the same columns,
 * CompareRows orders rows, and the two free functions convert single values for change messages.
 */
#include "sources/remote/column_store.h"

#include <cstring>

#include "generate/errors.h"
#include "generate/field_convert.h"
#include "kestrow_remote.pb.h"
#include "sources/engine/value_text.h"

namespace kestrow {

namespace {

// Every batch fault ends here, so callers can use it as a branch's last statement and get one
// message prefix.
[[noreturn]] void BadBatch(const std::string& what) {
    throw EDatabaseError("The server sent a malformed record batch: " + what);
}

}  // namespace

// The kind is worked out once per column and decides which of its lists the rows use; a name list
// shorter than the types leaves the remaining columns with empty names in error messages.
void TColumnStore::Reset(const std::vector<TFieldType>& types,
                         const std::vector<std::string>& names) {
    columns_.clear();
    rowCount_ = 0;
    for (std::size_t c = 0; c < types.size(); ++c) {
        Column column;
        column.type = types[c];
        column.kind = ValueKindOf(types[c]);
        if (c < names.size()) column.name = names[c];
        columns_.push_back(std::move(column));
    }
}

// clear() keeps each vector's capacity, so MemoryBytes still counts that room after this.
void TColumnStore::ClearRows() {
    for (Column& column : columns_) {
        column.nulls.clear();
        column.integers.clear();
        column.reals.clear();
        column.arena.clear();
        column.offsets.clear();
        column.lengths.clear();
    }
    rowCount_ = 0;
}

void TColumnStore::AppendBatch(const remote::v1::RecordsBatch& batch) {
    const std::uint32_t rows = batch.row_count();
    if (batch.columns_size() != ColumnCount()) BadBatch("its column count differs from the fields");
    // Summed in 64 bits so the check sees the total before the 32-bit count could wrap: with
    // rowCount_ at UINT32_MAX - 1 and 2 new rows, the sum is UINT32_MAX + 1 and the batch is
    // refused.
    if (static_cast<std::uint64_t>(rowCount_) + rows > UINT32_MAX) BadBatch("too many rows");
    // Check every column before taking any, so that a bad batch leaves the rows as they were.
    for (int c = 0; c < ColumnCount(); ++c) {
        const auto& in = batch.columns(c);
        std::uint32_t held = 0;
        switch (columns_[static_cast<std::size_t>(c)].kind) {
            case TValueKind::Integer:
            case TValueKind::DateTime:
                held = static_cast<std::uint32_t>(in.integers_size());
                break;
            case TValueKind::Real:
                held = static_cast<std::uint32_t>(in.reals_size());
                break;
            case TValueKind::Bytes:
                // A byte column comes either as separate `values` or as `lengths` plus one
                // `joined` string; with neither lengths nor joined bytes it counts as the values
                // form, which covers an empty batch.
                if (in.lengths_size() == 0 && in.joined().empty()) {
                    held = static_cast<std::uint32_t>(in.values_size());
                } else if (in.values_size() != 0) {
                    BadBatch("a column carries its values in two forms");
                } else {
                    held = static_cast<std::uint32_t>(in.lengths_size());
                    // The lengths are summed in 64 bits; lengths 3, 0, 2 must go with a joined
                    // string of exactly 5 bytes.
                    std::uint64_t joined = 0;
                    for (std::uint32_t length : in.lengths()) joined += length;
                    if (joined != in.joined().size()) {
                        BadBatch("a column's lengths differ from its joined values");
                    }
                }
                break;
        }
        // Null rows still carry a placeholder value, so both the null markers and the value list
        // must hold exactly one entry per row.
        if (in.nulls().size() != rows || held != rows) BadBatch("a column's row count differs");
    }
    // Only reached when every column passed, so all columns grow together and stay the same
    // length.
    for (int c = 0; c < ColumnCount(); ++c) {
        const auto& in = batch.columns(c);
        Column& column = columns_[static_cast<std::size_t>(c)];
        column.nulls.insert(column.nulls.end(), in.nulls().begin(), in.nulls().end());
        switch (column.kind) {
            case TValueKind::Integer:
            case TValueKind::DateTime:
                column.integers.insert(column.integers.end(), in.integers().begin(),
                                       in.integers().end());
                break;
            case TValueKind::Real:
                column.reals.insert(column.reals.end(), in.reals().begin(), in.reals().end());
                break;
            case TValueKind::Bytes:
                if (in.lengths_size() > 0) {
                    // Offsets continue from the arena's current end: with 10 bytes already held
                    // and lengths 3, 0, 2, the new offsets are 10, 13, 13 and the arena grows to
                    // 15 bytes.
                    std::uint64_t offset = column.arena.size();
                    for (std::uint32_t length : in.lengths()) {
                        column.offsets.push_back(offset);
                        offset += length;
                    }
                    column.lengths.insert(column.lengths.end(), in.lengths().begin(),
                                          in.lengths().end());
                    column.arena.append(in.joined());
                    break;
                }
                for (const std::string& value : in.values()) {
                    column.offsets.push_back(column.arena.size());
                    column.lengths.push_back(static_cast<std::uint32_t>(value.size()));
                    column.arena.append(value);
                }
                break;
        }
    }
    rowCount_ += rows;
}

// DataFromValue gives false for null; a null still fills a slot with 0 or an empty value so every
// list stays aligned with the null markers. With `append` the slot is pushed and `row` is not
// used; without it the slot at `row` is overwritten.
void TColumnStore::Put(Column& column, std::uint32_t row, const TFieldValue& value, bool append) {
    TFieldData data;
    const bool present = DataFromValue(column.type, value, data);
    auto set = [&](auto& vector, auto item) {
        if (append) {
            vector.push_back(item);
        } else {
            vector[row] = item;
        }
    };
    set(column.nulls, static_cast<std::uint8_t>(present ? 0 : 1));
    switch (column.kind) {
        case TValueKind::Integer:
            set(column.integers, present ? data.integer : 0);
            break;
        case TValueKind::DateTime:
            set(column.integers, present ? PackDateTime(data.dateTime) : 0);
            break;
        case TValueKind::Real:
            set(column.reals, present ? data.real : 0.0);
            break;
        case TValueKind::Bytes: {
            const std::string_view bytes = present ? data.bytes : std::string_view();
            // Lengths are kept in 32 bits, so a longer value is refused before anything is
            // written.
            if (bytes.size() > UINT32_MAX) throw EDatabaseError("A value is too large to keep");
            set(column.offsets, static_cast<std::uint64_t>(column.arena.size()));
            set(column.lengths, static_cast<std::uint32_t>(bytes.size()));
            column.arena.append(bytes);
            break;
        }
    }
}

// The row number returned is the count before the append, so the first row is 0.
std::uint32_t TColumnStore::AppendRow(const std::vector<TFieldValue>& values) {
    if (values.size() != columns_.size()) throw EDatabaseError("A row has the wrong value count");
    // Check every value first, so that a bad one appends nothing.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        TFieldData data;
        DataFromValue(columns_[c].type, values[c], data);
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) Put(columns_[c], rowCount_, values[c], true);
    return rowCount_++;
}

// `row` and `index` must be in range; the vectors are indexed without checks. For null, `data` is
// left as it was. A byte value is a view into the column's arena.
bool TColumnStore::Read(std::uint32_t row, int index, TFieldData& data) const {
    const Column& column = columns_[static_cast<std::size_t>(index)];
    if (column.nulls[row]) return false;
    switch (column.kind) {
        case TValueKind::Integer:
            data.integer = column.integers[row];
            break;
        case TValueKind::DateTime:
            // A server may send any number; one past the field's range is no date at all.
            if (!UnpackFieldDateTime(column.type, column.integers[row], data.dateTime)) {
                ThrowInvalidValue(std::to_string(column.integers[row]), column.name);
            }
            break;
        case TValueKind::Real:
            data.real = column.reals[row];
            break;
        case TValueKind::Bytes:
            data.bytes = std::string_view(column.arena).substr(column.offsets[row],
                                                               column.lengths[row]);
            break;
    }
    return true;
}

// Only for Integer and DateTime columns, whose values sit in `integers`; a date comes back packed
// and unchecked, unlike in Read.
bool TColumnStore::ReadInteger(std::uint32_t row, int index, std::int64_t& integer) const {
    const Column& column = columns_[static_cast<std::size_t>(index)];
    if (column.nulls[row]) return false;
    integer = column.integers[row];
    return true;
}

// Null gives a default-constructed TFieldValue.
TFieldValue TColumnStore::Value(std::uint32_t row, int index) const {
    TFieldData data;
    if (!Read(row, index, data)) return {};
    return ValueFromData(columns_[static_cast<std::size_t>(index)].type, data);
}

std::vector<TFieldValue> TColumnStore::RowValues(std::uint32_t row) const {
    std::vector<TFieldValue> values;
    values.reserve(columns_.size());
    for (int c = 0; c < ColumnCount(); ++c) values.push_back(Value(row, c));
    return values;
}

void TColumnStore::Write(std::uint32_t row, int index, const TFieldValue& value) {
    Put(columns_[static_cast<std::size_t>(index)], row, value, false);
}

// Counts capacity, so reserved room and arena bytes no row points at any more are included.
std::size_t TColumnStore::MemoryBytes() const {
    std::size_t bytes = 0;
    for (const Column& column : columns_) {
        bytes += column.nulls.capacity() + column.integers.capacity() * sizeof(std::int64_t) +
                 column.reals.capacity() * sizeof(double) + column.arena.capacity() +
                 column.offsets.capacity() * sizeof(std::uint64_t) +
                 column.lengths.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

namespace {

// Copies 8 bytes of the object as they lie in memory, so the encoding follows the machine's byte
// order.
void AppendFixed(std::string& out, const void* bytes) {
    out.append(static_cast<const char*>(bytes), 8);
}

// The static_assert limits this to 8-byte types; it throws when fewer than 8 bytes remain and
// otherwise consumes exactly 8.
template <typename T>
T TakeFixed(std::string_view& in) {
    static_assert(sizeof(T) == 8);
    if (in.size() < sizeof(T)) throw EDatabaseError("A kept row is cut short");
    T value;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
}

}  // namespace

// Per column, in column order: one null byte, then 8 bytes of integer or real, or an 8-byte length
// followed by the bytes. An Integer column and a Bytes column holding "ab" encode as 1 + 8 + 1 + 8
// + 2 = 20 bytes. Null rows write their placeholders too.
void TColumnStore::EncodeRow(std::uint32_t row, std::string& out) const {
    for (const Column& column : columns_) {
        out.push_back(static_cast<char>(column.nulls[row]));
        switch (column.kind) {
            case TValueKind::Integer:
            case TValueKind::DateTime:
                AppendFixed(out, &column.integers[row]);
                break;
            case TValueKind::Real:
                AppendFixed(out, &column.reals[row]);
                break;
            case TValueKind::Bytes: {
                const std::uint64_t length = column.lengths[row];
                AppendFixed(out, &length);
                out.append(column.arena, column.offsets[row], column.lengths[row]);
                break;
            }
        }
    }
}

// Refused when the count is already at UINT32_MAX, so the returned row number and the new count
// both fit in 32 bits.
std::uint32_t TColumnStore::AppendEncodedRow(std::string_view in) {
    if (rowCount_ == UINT32_MAX) throw EDatabaseError("Too many rows to keep");
    for (Column& column : columns_) {
        if (in.empty()) throw EDatabaseError("A kept row is cut short");
        column.nulls.push_back(static_cast<std::uint8_t>(in.front()));
        in.remove_prefix(1);
        switch (column.kind) {
            case TValueKind::Integer:
            case TValueKind::DateTime:
                column.integers.push_back(TakeFixed<std::int64_t>(in));
                break;
            case TValueKind::Real:
                column.reals.push_back(TakeFixed<double>(in));
                break;
            case TValueKind::Bytes: {
                const std::uint64_t length = TakeFixed<std::uint64_t>(in);
                // The length is checked against the bytes left before copying, so a cut-short
                // input is never read past its end.
                if (length > in.size()) throw EDatabaseError("A kept row is cut short");
                column.offsets.push_back(column.arena.size());
                column.lengths.push_back(static_cast<std::uint32_t>(length));
                column.arena.append(in.substr(0, length));
                in.remove_prefix(length);
                break;
            }
        }
    }
    return rowCount_++;
}

namespace {

// Uses only operator<, so two values neither of which is less than the other count as equal.
template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The kind is taken from `aStore`'s column, which is why both stores must have the same columns.
// Null against a value gives -1 when `a` is the null one; two nulls tie and the next column
// decides. With columns {2, 0}, rows equal in column 2 are ordered by column 0.
int TColumnStore::CompareRows(const TColumnStore& aStore, std::uint32_t a,
                              const TColumnStore& bStore, std::uint32_t b,
                              const std::vector<int>& columns) {
    for (int index : columns) {
        const Column& ca = aStore.columns_[static_cast<std::size_t>(index)];
        const Column& cb = bStore.columns_[static_cast<std::size_t>(index)];
        const bool ha = ca.nulls[a] == 0;
        const bool hb = cb.nulls[b] == 0;
        int c = 0;
        if (!ha || !hb) {
            c = ha == hb ? 0 : (ha ? 1 : -1);
        } else {
            switch (ca.kind) {
                // Packed dates order as their days and times; one out of range orders too.
                case TValueKind::Integer:
                case TValueKind::DateTime:
                    c = Order(ca.integers[a], cb.integers[b]);
                    break;
                case TValueKind::Real:
                    c = Order(ca.reals[a], cb.reals[b]);
                    break;
                case TValueKind::Bytes:
                    // string_view comparison works on the bytes as unsigned chars, and a prefix
                    // orders first: "ab" before "abc".
                    c = Order(std::string_view(ca.arena).substr(ca.offsets[a], ca.lengths[a]),
                              std::string_view(cb.arena).substr(cb.offsets[b], cb.lengths[b]));
                    break;
            }
        }
        if (c != 0) return c;
    }
    return 0;
}

// Uses sizes rather than capacities, but the arena's size still includes bytes left behind by
// Write.
std::size_t TColumnStore::RowBytes() const {
    std::size_t bytes = 0;
    for (const Column& column : columns_) {
        bytes += column.nulls.size() + column.integers.size() * sizeof(std::int64_t) +
                 column.reals.size() * sizeof(double) + column.arena.size() +
                 column.offsets.size() * sizeof(std::uint64_t) +
                 column.lengths.size() * sizeof(std::uint32_t);
    }
    return bytes;
}

// A null sets the message's null case; a date and time is packed into the integer case as the
// store keeps it.
void ValueToProto(TFieldType type, const TFieldValue& value, remote::v1::FieldValue& out) {
    TFieldData data;
    if (!DataFromValue(type, value, data)) {
        out.mutable_null();
        return;
    }
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            out.set_integer(data.integer);
            break;
        case TValueKind::DateTime:
            out.set_integer(PackDateTime(data.dateTime));
            break;
        case TValueKind::Real:
            out.set_real(data.real);
            break;
        case TValueKind::Bytes:
            out.set_value(std::string(data.bytes));
            break;
    }
}

// An unset or null case gives a null value; a case that does not fit the field's kind leaves the
// switch and throws, so a real sent for an Integer field is refused.
TFieldValue ValueFromProto(TFieldType type, const remote::v1::FieldValue& value) {
    using Kind = remote::v1::FieldValue::KindCase;
    TFieldData data;
    const TValueKind kind = ValueKindOf(type);
    switch (value.kind_case()) {
        case Kind::KIND_NOT_SET:
        case Kind::kNull:
            return {};
        case Kind::kInteger:
            if (kind == TValueKind::Integer) {
                data.integer = value.integer();
            } else if (kind == TValueKind::DateTime) {
                data.dateTime = UnpackDateTime(value.integer());
            } else {
                break;
            }
            return ValueFromData(type, data);
        case Kind::kReal:
            if (kind != TValueKind::Real) break;
            data.real = value.real();
            return ValueFromData(type, data);
        case Kind::kValue:
            if (kind != TValueKind::Bytes) break;
            data.bytes = value.value();
            return ValueFromData(type, data);
    }
    throw EDatabaseError(std::string("A value does not suit its field's type ") +
                         std::string(FieldTypeName(type)));
}

}  // namespace kestrow
