// Field values between the engine's forms and the protocol's, by the field type's kind of value:
// whole numbers, truth values, BCD (in ten-thousandths) and dates and times (milliseconds since
// 1899-12-30 00:00) travel as integers, float and currency as reals, texts and binary data as
// bytes.
#pragma once

#include <cstddef>
#include <string>

#include "generate/field_type.h"
#include "generate/field_value.h"
#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// How a batch column carries texts and binary values: one `values` entry per row, or all of them
// in `joined` with a `lengths` entry per row (for a client that asked for that).
enum class TBytesForm { Values, Joined };

// One column of a batch being built, written row by row. The column's members are found once,
// and clearing keeps their room for the next batch.
class TColumnWriter {
  public:
    TColumnWriter(TFieldType type, TBytesForm form, remote::v1::Column& column);

    // Appends one read value (or a null, when `has` is false); returns about how many bytes it
    // adds to the batch.
    std::size_t Append(bool has, const TFieldData& data);
    // Forgets the rows written, keeping the memory they took.
    void Clear();

  private:
    TValueKind kind_;
    TBytesForm form_;
    remote::v1::Column& column_;
    std::string& nulls_;
    std::string& joined_;
};

// The engine value of a field of `type` for a protocol value; throws EDatabaseError naming
// `fieldName` when the value's kind does not fit the type.
TFieldValue EngineValue(TFieldType type, const remote::v1::FieldValue& value,
                        const std::string& fieldName);

}  // namespace kestrow::appserver
