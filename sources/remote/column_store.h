// The rows of a client dataset, column by column. Texts and binary values of a column share one
// arena; a changed value is appended and the row points at it, so rows never move.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generate/field_type.h"
#include "generate/field_value.h"

namespace kestrow::remote::v1 {
class RecordsBatch;
class FieldValue;
}  // namespace kestrow::remote::v1

namespace kestrow {

class TColumnStore {
  public:
    // Forgets every row and sets the columns' types, and the field names that errors name.
    void Reset(const std::vector<TFieldType>& types, const std::vector<std::string>& names = {});
    std::uint32_t RowCount() const { return rowCount_; }
    // Forgets every row but keeps the columns and the memory they had, for rows to come.
    void ClearRows();
    int ColumnCount() const { return static_cast<int>(columns_.size()); }

    // Appends the rows of a batch as the protocol carries them. Throws EDatabaseError for a batch
    // whose columns do not match the fields.
    void AppendBatch(const remote::v1::RecordsBatch& batch);
    // Appends one row of owned values; returns its number.
    std::uint32_t AppendRow(const std::vector<TFieldValue>& values);

    // The reading view of one value; false for null. Text bytes stay valid until the value is
    // written again. A date or time outside what its field holds throws EDatabaseError
    // "Invalid value '%s' for field '%s'", as from an engine.
    bool Read(std::uint32_t row, int column, TFieldData& data) const;
    // An integer or date-time column's value as kept (a date and time packed); false for null.
    bool ReadInteger(std::uint32_t row, int column, std::int64_t& integer) const;
    TFieldValue Value(std::uint32_t row, int column) const;
    std::vector<TFieldValue> RowValues(std::uint32_t row) const;
    void Write(std::uint32_t row, int column, const TFieldValue& value);

    // Bytes held, for the memory figures of the benchmarks.
    std::size_t MemoryBytes() const;
    // Bytes the rows take (room kept for more rows not counted).
    std::size_t RowBytes() const;

    // A row as kept, appended to `out` as bytes, and such bytes taken back as a new row of a
    // store of the same columns: values cross unchanged, also those that Read refuses.
    void EncodeRow(std::uint32_t row, std::string& out) const;
    std::uint32_t AppendEncodedRow(std::string_view encoded);

    // -1, 0 or 1 as row `a` of `aStore` orders before, with or after row `b` of `bStore` by the
    // values of `columns`, the first deciding and ties broken by the next: null first, texts and
    // binary values by their bytes (letter case counting), dates and times as kept. The two
    // stores have the same columns.
    static int CompareRows(const TColumnStore& aStore, std::uint32_t a, const TColumnStore& bStore,
                           std::uint32_t b, const std::vector<int>& columns);

  private:
    struct Column {
        TFieldType type = TFieldType::ftUnknown;
        TValueKind kind = TValueKind::Bytes;
        std::string name;
        std::vector<std::uint8_t> nulls;
        std::vector<std::int64_t> integers;  // Integer and DateTime kinds
        std::vector<double> reals;           // Real kind
        std::string arena;                   // Bytes kind: the values one after another
        std::vector<std::uint64_t> offsets;  // Bytes kind: where each row's value starts
        std::vector<std::uint32_t> lengths;  // Bytes kind: and how long it is
    };

    void Put(Column& column, std::uint32_t row, const TFieldValue& value, bool append);

    std::vector<Column> columns_;
    std::uint32_t rowCount_ = 0;
};

// A field value as the protocol carries it in a change, and back.
void ValueToProto(TFieldType type, const TFieldValue& value, remote::v1::FieldValue& out);
TFieldValue ValueFromProto(TFieldType type, const remote::v1::FieldValue& value);

}  // namespace kestrow
