/*
 * Builds protocol batch columns from engine values and turns protocol field values back into
 * engine ones. TColumnWriter holds references into one column and, for each row, appends a null
 * flag and one value to the array its type's kind uses; Clear empties these for the next batch.
 * EngineValue dispatches on the field type's kind and accepts only the protocol kinds that fit it.
 */
#include "appserver/wire_values.h"

#include <limits>

#include "generate/errors.h"

namespace kestrow::appserver {
namespace {

namespace v1 = remote::v1;

constexpr std::int64_t kMsecsPerDay = 86400000;

}  // namespace

TColumnWriter::TColumnWriter(TFieldType type, TBytesForm form, v1::Column& column)
    : kind_(ValueKindOf(type)),
      form_(form),
      column_(column),
      nulls_(*column.mutable_nulls()),
      joined_(*column.mutable_joined()) {}

std::size_t TColumnWriter::Append(bool has, const TFieldData& data) {
    // A zero byte marks a value and a one byte marks a null. A null row still appends a zero or
    // empty value, so every array keeps one entry per row.
    nulls_.push_back(has ? '\0' : '\1');
    switch (kind_) {
        case TValueKind::Integer:
            column_.add_integers(has ? data.integer : 0);
            break;
        case TValueKind::Real:
            column_.add_reals(has ? data.real : 0.0);
            break;
        case TValueKind::DateTime:
            // Example: day 2 and 1000 ms give 2 * 86400000 + 1000 = 172801000.
            column_.add_integers(has ? data.dateTime.days * kMsecsPerDay + data.dateTime.msecs : 0);
            break;
        case TValueKind::Bytes: {
            const std::string_view bytes = has ? data.bytes : std::string_view();
            if (form_ == TBytesForm::Joined) {
                joined_.append(bytes);
                column_.add_lengths(static_cast<std::uint32_t>(bytes.size()));
            } else {
                // A cleared column keeps its strings; assigning reuses their room.
                column_.add_values()->assign(bytes);
            }
            // The size estimate is a fixed 9 per row plus the length of the bytes.
            return 9 + bytes.size();
        }
    }
    return 9;
}

void TColumnWriter::Clear() {
    // The strings are cleared, never released, so that the references stay good.
    nulls_.clear();
    joined_.clear();
    column_.clear_integers();
    column_.clear_reals();
    column_.clear_values();
    column_.clear_lengths();
}

TFieldValue EngineValue(TFieldType type, const v1::FieldValue& value,
                        const std::string& fieldName) {
    using enum TFieldType;
    const auto kind = value.kind_case();
    // A null and an unset kind both give the empty engine value.
    if (kind == v1::FieldValue::kNull || kind == v1::FieldValue::KIND_NOT_SET) return {};
    const bool integer = kind == v1::FieldValue::kInteger;
    const bool real = kind == v1::FieldValue::kReal;
    if (ValueKindOf(type) == TValueKind::Real) {
        // Real fields also accept integers, converted to double.
        if (integer) return static_cast<double>(value.integer());
        if (real) return value.real();
    } else if (ValueKindOf(type) == TValueKind::Integer) {
        // Integer-kind fields accept only integers: a boolean is true for any non-zero value, and
        // BCD wraps the integer unchanged.
        if (integer && type == ftBoolean) return value.integer() != 0;
        if (integer && type == ftBCD) return TBcdValue{value.integer()};
        if (integer) return value.integer();
    } else if (ValueKindOf(type) == TValueKind::DateTime) {
        if (integer) {
            // Floor division, which also holds for the most negative count.
            const std::int64_t msecs = value.integer();
            std::int64_t days = msecs / kMsecsPerDay;
            // Example: -1 ms gives days -1 rather than 0, and a time of 86399999 ms into that day.
            if (msecs % kMsecsPerDay < 0) --days;
            // A count of days beyond what a date holds is refused, never wrapped to another date.
            if (days < std::numeric_limits<std::int32_t>::min() ||
                days > std::numeric_limits<std::int32_t>::max()) {
                throw EDatabaseError("Invalid value for field '" + fieldName +
                                     "': the date is out of range");
            }
            return TDateTimeValue{static_cast<std::int32_t>(days),
                                  static_cast<std::int32_t>(msecs - days * kMsecsPerDay)};
        }
    } else if (kind == v1::FieldValue::kValue) {
        // Reached only for a type of none of the three kinds above; such a field accepts only
        // kValue.
        return value.value();
    }
    // Any mismatched pair ends here, for example a real sent for an integer field or an integer
    // sent for a text field.
    throw EDatabaseError("Invalid value for field '" + fieldName + "' of type " +
                         std::string(FieldTypeName(type)));
}

}  // namespace kestrow::appserver
