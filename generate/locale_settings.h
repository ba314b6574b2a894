// Reading the locale text settings from the user's locale through the C library.
#pragma once

#include <array>
#include <string>

#include "format_settings.h"

namespace kestrow {

// What the C library reports for a locale, in its own (strftime) terms.
struct TLanginfo {
    std::string radix;           // RADIXCHAR
    std::string dateFormat;      // D_FMT, e.g. "%m/%d/%y", "%d.%m.%Y"
    std::string timeFormat;      // T_FMT, e.g. "%r", "%H:%M:%S", "%I:%M:%S %p"
    std::string timeFormatAmPm;  // T_FMT_AMPM, e.g. "%I:%M:%S %p"
    std::string am;              // AM_STR
    std::string pm;              // PM_STR
    std::array<std::string, 12> shortMonths, longMonths;  // ABMON_1.., MON_1..
    std::array<std::string, 7> shortDays, longDays;       // ABDAY_1.., DAY_1.. (Sunday first)
};

// Turns what the C library reports into settings; every item the report leaves empty or does not
// express keeps its default.
TFormatSettings SettingsFromLanginfo(const TLanginfo& info);

// Reads the report of the named locale ("" = the user's locale from the environment: LC_ALL,
// then LC_NUMERIC / LC_TIME, then LANG). Throws EInvalidOp when the locale does not exist.
TLanginfo ReadLanginfo(const std::string& localeName);

// The user's settings: numbers from LC_NUMERIC, dates and times from LC_TIME, each category read
// from the environment as the C library does. Where a category is the C/POSIX locale (also
// "C.UTF-8"), or its locale cannot be loaded, that category keeps the defaults.
TFormatSettings ReadUserFormatSettings();

}  // namespace kestrow
