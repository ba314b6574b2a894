/*
 * Builds the long time pattern from the clock settings of a TFormatSettings.
 */
#include "format_settings.h"

namespace kestrow {

std::string LongTimePattern(const TFormatSettings& settings) {
    // The designator appears only with a twelve-hour clock; DesignatorBeforeTime then decides
    // which side it goes on.
    const bool before = settings.TwelveHourClock && settings.DesignatorBeforeTime;
    const bool after = settings.TwelveHourClock && !settings.DesignatorBeforeTime;
    std::string pattern;
    if (before) pattern += "AMPM ";
    pattern += settings.HourLeadingZero ? "hh" : "h";
    pattern += ":mm:ss";
    if (after) pattern += " AMPM";
    return pattern;
}

}  // namespace kestrow
