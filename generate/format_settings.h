// The locale text settings: separators, date and time patterns and designators that every number,
// date and time text follows.
#pragma once

#include <array>
#include <string>

namespace kestrow {

// The settings as plain values. A default-constructed object holds the values used when the
// locale gives none.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string DateSeparator = "/";
    std::string ShortDatePattern = "m/d/yy";
    std::string TimeSeparator = ":";
    bool HourLeadingZero = false;
    bool TwelveHourClock = true;
    bool DesignatorBeforeTime = false;
    std::string MorningDesignator = "am";
    std::string AfternoonDesignator = "pm";
    std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};

    friend bool operator==(const TFormatSettings&, const TFormatSettings&) = default;
};

// The long time pattern made of prefix, hour, ":mm:ss" and postfix: "h:mm:ss AMPM" with the
// defaults, "hh:mm:ss" for a 24-hour clock with leading zero, "AMPM h:mm:ss" when the designator
// comes first.
std::string LongTimePattern(const TFormatSettings& settings);

}  // namespace kestrow
