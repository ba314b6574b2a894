// Calendar arithmetic and the rendering of dates and times with patterns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "field_value.h"
#include "format_settings.h"

namespace kestrow {

// Day number (days since 30 December 1899) of a proleptic Gregorian date, and back. Years from
// 1 to 9999; EncodeDate throws EInvalidOp("Invalid argument to date encode") outside that or for
// a day that does not exist.
std::int32_t EncodeDate(int year, int month, int day);
// The same without throwing: false for a date EncodeDate refuses.
bool TryEncodeDate(int year, int month, int day, std::int32_t& days);
TCivilDate DecodeDate(std::int32_t days);
// 0 = Sunday .. 6 = Saturday.
int DayOfWeek(std::int32_t days);

// Milliseconds since midnight; throws EInvalidOp("Invalid argument to time encode") for values
// out of range (hour 0..23, minute and second 0..59, msec 0..999).
std::int32_t EncodeTime(int hour, int minute, int second, int msec = 0);
TTimeOfDay DecodeTime(std::int32_t msecs);

// The calendar parts of a value; the date is left at its default when `withDate` is false.
TDateTimeParts DecodeDateTime(TDateTimeValue value, bool withDate = true);

// A date/time pattern read once and then rendered any number of times: d, dd, ddd, dddd, m, mm,
// mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, AMPM, "/", ":", quoted text; letters in either case.
class TDateTimePattern {
  public:
    explicit TDateTimePattern(std::string pattern);
    const std::string& Text() const { return text_; }
    void Append(std::string& out, TDateTimeValue value, const TFormatSettings& settings) const;

    // Whether some element needs the calendar date (not only the time of day or the weekday).
    bool ShowsDate() const { return showsDate_; }

  private:
    friend class TBoundDateTimePattern;

    // What an element writes.
    enum class Op : std::uint8_t {
        kText,
        kDateSeparator,
        kTimeSeparator,
        kDesignator,
        kDay,
        kDayName,
        kLongDayName,
        kMonth,
        kMonthName,
        kLongMonthName,
        kYear2,
        kYear4,
        kHour,
        kMinute,
        kSecond
    };
    struct Element {
        Op op = Op::kText;
        bool leadingZero = false;                     // numbers: always two digits
        std::uint32_t textStart = 0, textLength = 0;  // kText: where in the pattern
    };
    std::string text_;
    std::vector<Element> elements_;
    bool twelveHour_ = false;  // the pattern shows a designator: hours count 1..12
    bool showsDate_ = false;   // some element needs the calendar date
};

// Renders `value` with a date/time pattern (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy, h, hh,
// n, nn, s, ss, AMPM, "/", ":", quoted text; letters in either case) and appends it to `out`.
void AppendDateTimeText(std::string& out, std::string_view pattern, TDateTimeValue value,
                        const TFormatSettings& settings);

std::string FormatDateTime(std::string_view pattern, TDateTimeValue value,
                           const TFormatSettings& settings);

}  // namespace kestrow
