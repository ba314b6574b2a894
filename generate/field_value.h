// How field values travel between a dataset and its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kestrow {

// A date and a time of day: whole days counted from 30 December 1899 (day 0, negative before)
// and milliseconds since midnight (0 .. 86,399,999).
struct TDateTimeValue {
    std::int32_t days = 0;
    std::int32_t msecs = 0;
    friend bool operator==(const TDateTimeValue&, const TDateTimeValue&) = default;
};

// A date and a time of day taken apart, as they are shown.
struct TCivilDate {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
};

struct TTimeOfDay {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

struct TDateTimeParts {
    TCivilDate date;
    TTimeOfDay time;
};

// A fixed-point value with four decimals, carried as a signed count of ten-thousandths.
struct TBcdValue {
    std::int64_t units = 0;
    friend bool operator==(const TBcdValue&, const TBcdValue&) = default;
};

// One field of the current record as a dataset delivers it for reading. Which member holds the
// value depends on the field's type: `integer` for the integer types, truth values and BCD
// (ten-thousandths), `real` for floating values, `dateTime` for dates and times, `bytes` for
// strings, memos and blobs. `bytes` points into memory that the dataset keeps valid until its
// cursor moves or the record changes.
struct TFieldData {
    std::int64_t integer = 0;
    double real = 0;
    TDateTimeValue dateTime{};
    // Dates and times read from a text: the calendar parts of `dateTime` as the text gave them, so
    // that showing the value need not work them out again. Readers without them leave hasParts
    // false (TField::ReadData clears it before every reading).
    bool hasParts = false;
    TDateTimeParts parts{};
    std::string_view bytes;
    // The engine's own text of the value where the field keeps less of it (decimals past four
    // places, microseconds, a time zone); empty when the field holds the whole value or the
    // dataset does not know it. Valid as long as `bytes`; cleared before every reading.
    std::string_view exact;
    // Set, with `exact`, when the field's type cannot hold the value at all (a decimal past the
    // BCD range, NaN, a date before the year 1): the error reading the field raises. Readers that
    // write `exact` may go on with it.
    std::string_view unheld;
};

// An owned value, for building records and for editing. monostate is "no value" (null).
using TFieldValue = std::variant<std::monostate, std::int64_t, double, bool, TBcdValue,
                                 TDateTimeValue, std::string>;

inline bool IsNullValue(const TFieldValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace kestrow
