/*
 * Converts a field's values between the owned variant used for editing and binding and the
 * TFieldData view that datasets deliver. The member is chosen by ValueKindOf, with special cases
 * for truth values and BCD. It also packs a date and time into one millisecond count and back, and
 * offers a checked variant that refuses counts a date, time or date-time field cannot hold.
 */
#include "field_convert.h"

#include "errors.h"

namespace kestrow {

TFieldValue ValueFromData(TFieldType type, const TFieldData& data) {
    // Both types belong to the Integer kind, so they are picked out before the switch; this way
    // they come back as bool and TBcdValue rather than as int64.
    if (type == TFieldType::ftBoolean) return data.integer != 0;
    if (type == TFieldType::ftBCD) return TBcdValue{data.integer};
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            return data.integer;
        case TValueKind::Real:
            return data.real;
        case TValueKind::DateTime:
            return data.dateTime;
        case TValueKind::Bytes:
            break;
    }
    // The bytes are copied into an owned string, since the view points into dataset memory.
    return std::string(data.bytes);
}

bool DataFromValue(TFieldType type, const TFieldValue& value, TFieldData& data) {
    // Null leaves `data` untouched.
    if (IsNullValue(value)) return false;
    bool fits = true;
    const TValueKind kind = ValueKindOf(type);
    if (kind == TValueKind::Integer) {
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            // A whole number given for a BCD field becomes ten-thousandths: 3 gives 30000.
            data.integer = type == TFieldType::ftBCD ? *i * 10'000 : *i;
        } else if (const auto* b = std::get_if<bool>(&value); b && type == TFieldType::ftBoolean) {
            data.integer = *b ? 1 : 0;
        } else if (const auto* bcd = std::get_if<TBcdValue>(&value);
                   bcd && type == TFieldType::ftBCD) {
            data.integer = bcd->units;
        } else {
            fits = false;
        }
    } else if (kind == TValueKind::Real) {
        if (const auto* d = std::get_if<double>(&value)) {
            data.real = *d;
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            data.real = static_cast<double>(*i);
        } else {
            fits = false;
        }
    } else if (kind == TValueKind::DateTime) {
        const auto* dateTime = std::get_if<TDateTimeValue>(&value);
        fits = dateTime != nullptr;
        if (fits) data.dateTime = *dateTime;
    } else {
        const auto* text = std::get_if<std::string>(&value);
        fits = text != nullptr;
        if (fits) data.bytes = *text;
    }
    // The message names the type, for example "Invalid value for a field of type ftDate" when text
    // is given for a date field.
    if (!fits) {
        throw EDatabaseError("Invalid value for a field of type " +
                             std::string(FieldTypeName(type)));
    }
    return true;
}

namespace {

constexpr std::int64_t kPackedMsecsPerDay = 86'400'000;
// Day numbers of 1 January of the year 1 and of 31 December 9999.
constexpr std::int64_t kFirstDay = -693'593;
constexpr std::int64_t kLastDay = 2'958'465;

}  // namespace

std::int64_t PackDateTime(TDateTimeValue value) {
    // The day count is widened to 64 bits before multiplying; for example, day 2 at noon
    // (43,200,000 ms) packs to 216,000,000.
    return static_cast<std::int64_t>(value.days) * kPackedMsecsPerDay + value.msecs;
}

TDateTimeValue UnpackDateTime(std::int64_t packed) {
    std::int64_t days = packed / kPackedMsecsPerDay;
    std::int64_t msecs = packed % kPackedMsecsPerDay;
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 first gives days 0 and msecs -1, then days -1 and msecs 86,399,999.
    if (msecs < 0) {
        msecs += kPackedMsecsPerDay;
        --days;
    }
    return {static_cast<std::int32_t>(days), static_cast<std::int32_t>(msecs)};
}

bool UnpackFieldDateTime(TFieldType type, std::int64_t packed, TDateTimeValue& value) {
    switch (type) {
        case TFieldType::ftTime:
            // A time must lie within day 0 alone.
            if (packed < 0 || packed >= kPackedMsecsPerDay) return false;
            break;
        case TFieldType::ftDate:
            // A date must be a whole day; after that check it falls through to the same year range
            // as a date-time.
            if (packed % kPackedMsecsPerDay != 0) return false;
            [[fallthrough]];
        default:
            // The upper bound is the start of the day after the last day, so all of 31 December
            // 9999 is accepted.
            if (packed < kFirstDay * kPackedMsecsPerDay || packed >= (kLastDay + 1) * kPackedMsecsPerDay) {
                return false;
            }
            break;
    }
    value = UnpackDateTime(packed);
    return true;
}

}  // namespace kestrow
