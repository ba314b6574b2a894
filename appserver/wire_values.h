// Field values between the engine's forms and the protocol's, by the field type's kind of value:
// whole numbers, truth values, BCD (in ten-thousandths) and dates and times (milliseconds since
// 1899-12-30 00:00) travel as integers, float and currency as reals, texts and binary data as
// bytes.
#pragma once

#include <cstddef>

#include "generate/field_type.h"
#include "generate/field_value.h"
#include "kestrow_remote.pb.h"

namespace kestrow::appserver {

// How a batch column carries texts and binary values: one `values` entry per row, or all of them
// in `joined` with a `lengths` entry per row (for a client that asked for that).
enum class TBytesForm { Values, Joined };

// Appends one read value (or a null, when `has` is false) to a batch column; returns about how
// many bytes it adds to the batch.
std::size_t AppendColumnValue(TFieldType type, bool has, const TFieldData& data,
                              TBytesForm form, remote::v1::Column& column);

// The engine value of a field of `type` for a protocol value; throws EDatabaseError naming
// `fieldName` when the value's kind does not fit the type.
TFieldValue EngineValue(TFieldType type, const remote::v1::FieldValue& value,
                        const std::string& fieldName);

}  // namespace kestrow::appserver
