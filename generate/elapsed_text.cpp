/*
 * Formats a duration as whole minutes and seconds to two places, e.g. 125340 ms gives "Time: 2 min
 * 5.34 sec" with the chosen separator.
 */
#include "elapsed_text.h"

#include <cstdio>

namespace kestrow {

std::string ElapsedText(std::int64_t milliseconds, std::string_view decimalSeparator) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", (milliseconds % 60000) / 1000.0);
    std::string text =
        "Time: " + std::to_string(milliseconds / 60000) + " min " + seconds + " sec";
    text.replace(text.find('.'), 1, decimalSeparator);
    return text;
}

}  // namespace kestrow
