// Calendar arithmetic and the rendering of dates and times with patterns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "field_value.h"
#include "format_settings.h"

namespace kestrow {

struct TCivilDate {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
};

struct TTimeOfDay {
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Day number (days since 30 December 1899) of a proleptic Gregorian date, and back. Years from
// 1 to 9999; EncodeDate throws EInvalidOp("Invalid argument to date encode") outside that or for
// a day that does not exist.
std::int32_t EncodeDate(int year, int month, int day);
TCivilDate DecodeDate(std::int32_t days);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeek(std::int32_t days);

// Milliseconds since midnight; throws EInvalidOp("Invalid argument to time encode") for values
// out of range (hour 0..23, minute and second 0..59, msec 0..999).
std::int32_t EncodeTime(int hour, int minute, int second, int msec = 0);
TTimeOfDay DecodeTime(std::int32_t msecs);

// Renders `value` with a date/time pattern (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, AMPM, "/", ":", quoted text; letters in either case) and appends it to `out`.
void AppendDateTimeText(std::string& out, std::string_view pattern, TDateTimeValue value,
                        const TFormatSettings& settings);

std::string FormatDateTime(std::string_view pattern, TDateTimeValue value,
                           const TFormatSettings& settings);

}  // namespace kestrow
