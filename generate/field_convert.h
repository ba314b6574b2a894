// Conversions between the owned value of a field (for editing and binding) and the view a dataset
// delivers for reading.
#pragma once

#include "field_type.h"
#include "field_value.h"

namespace kestrow {

// The owned value of data read for a field of `type`.
TFieldValue ValueFromData(TFieldType type, const TFieldData& data);

// The reading view of an owned value; false for null. Text bytes point into `value`. Throws
// EDatabaseError when the value does not suit the type.
bool DataFromValue(TFieldType type, const TFieldValue& value, TFieldData& data);

// A date and time as one number, milliseconds since 1899-12-30 00:00, and back: how datasets that
// keep values column by column store them.
std::int64_t PackDateTime(TDateTimeValue value);
TDateTimeValue UnpackDateTime(std::int64_t packed);
// The same for a field of `type`: false when `packed` lies outside what the field holds (the
// years 1 to 9999; for a date whole days, for a time a time of day alone).
bool UnpackFieldDateTime(TFieldType type, std::int64_t packed, TDateTimeValue& value);

}  // namespace kestrow
