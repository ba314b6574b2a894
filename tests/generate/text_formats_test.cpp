/*
 * Checks that TTextFormats::AppendDateTime gives the same text from a reader's kept calendar parts
 * as from the encoded date and time, and that this text is the short date and long time formats
 * joined by one space. It runs every case through four settings: the defaults, a 24-hour clock
 * with a dot separator, named days and months with a three-byte time separator and the designator
 * first, and month names of 300 bytes. The date alone, the time alone and both are checked, and a
 * quote character must wrap the same text.
 */
#include "generate/text_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrow {
namespace {

// Dates and times shown from the calendar parts a reader kept must read exactly as those worked
// out from the day number and the milliseconds, whatever the settings: edges of the calendar and
// of the day, leap days, the day 0, and times with milliseconds.
TEST(TextFormats, DateTimesFromKeptPartsReadAsFromTheirValues) {
    TFormatSettings twentyFourHours;
    twentyFourHours.ShortDatePattern = "dd/mm/yyyy";
    twentyFourHours.TwelveHourClock = false;
    twentyFourHours.HourLeadingZero = true;
    twentyFourHours.DateSeparator = ".";
    TFormatSettings named;
    named.ShortDatePattern = "dddd d mmmm yyyy 'week' ddd mmm yy";
    named.DesignatorBeforeTime = true;
    named.TimeSeparator = "\xE6\x99\x82";
    TFormatSettings longNames;  // more than the stack holds
    longNames.ShortDatePattern = "mmmm d, yyyy";
    // Every month but February is 300 bytes long, so only the February cases stay short.
    longNames.LongMonthNames.fill(std::string(300, 'M'));
    longNames.LongMonthNames[1] = "February";
    const TTextFormats formats[] = {TTextFormats{}, TTextFormats{twentyFourHours},
                                    TTextFormats{named}, TTextFormats{longNames}};
    struct TCase {
        int year, month, day, hour, minute, second, msec;
    };
    const TCase cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},   {1899, 12, 29, 23, 59, 59, 999},
        {1, 1, 1, 0, 0, 0, 0},        {9999, 12, 31, 23, 59, 59, 0},
        {2024, 2, 29, 12, 0, 0, 0},   {2000, 2, 29, 0, 0, 1, 0},
        {1900, 2, 28, 11, 59, 59, 0}, {2023, 12, 31, 23, 59, 59, 500},
        {2024, 1, 1, 0, 0, 0, 1},     {2024, 3, 1, 13, 5, 9, 0},
        {1970, 1, 1, 0, 0, 0, 999},   {2010, 10, 10, 10, 10, 10, 10},
    };
    for (const TTextFormats& format : formats) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(format.Settings().ShortDatePattern + " " + std::to_string(c.year) + "-" +
                         std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                         std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" +
                         std::to_string(c.second) + "." + std::to_string(c.msec));
            const TDateTimeValue value{EncodeDate(c.year, c.month, c.day),
                                       EncodeTime(c.hour, c.minute, c.second, c.msec)};
            const TDateTimeParts parts{{c.year, c.month, c.day},
                                       {c.hour, c.minute, c.second, c.msec}};
            for (const auto& [showDate, showTime] :
                 {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
                // Starting from x checks that AppendDateTime adds to what the string holds rather
                // than replacing it.
                std::string fromParts = "x", fromValue = "x";
                format.AppendDateTime(fromParts, value, &parts, showDate, showTime);
                format.AppendDateTime(fromValue, value, nullptr, showDate, showTime);
                EXPECT_EQ(fromParts, fromValue);
                std::string expected = "x";
                if (showDate) format.ShortDate().Append(expected, value, format.Settings());
                if (showDate && showTime) expected += ' ';
                if (showTime) format.LongTime().Append(expected, value, format.Settings());
                EXPECT_EQ(fromValue, expected);
                std::string quoted;
                // The quoted form starts from an empty string, so it must equal the expected text
                // without its leading x, with the quote on each side.
                format.AppendDateTime(quoted, value, &parts, showDate, showTime, '"');
                EXPECT_EQ(quoted, "\"" + expected.substr(1) + "\"");
            }
        }
    }
}

}  // namespace
}  // namespace kestrow
