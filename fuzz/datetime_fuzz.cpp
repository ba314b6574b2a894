// The date and time pattern compiler and renderer, against a plain reading of the pattern rules:
// d, dd, ddd, dddd, m, mm, mmm, mmmm (minutes right after an hour), yy, yyyy, h, hh, n, nn, s, ss,
// AMPM (which makes hours count 1..12), "/", ":", text in single or double quotes; letters in
// either case; a run of one letter is one element. Any value renders within MaxLength().
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "generate/bound_datetime_pattern.h"
#include "generate/datetime_text.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

// Folds only ASCII 'A'..'Z'; every other byte, non-ASCII included, comes back unchanged, so
// pattern letters match in either case without depending on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Pads with at most one zero, and only when asked: 7 gives "07", 123 stays "123", and without
// twoDigits 7 stays "7".
std::string Digits(long value, bool twoDigits) {
    std::string text = std::to_string(value);
    if (twoDigits && text.size() < 2) text.insert(0, "0");
    return text;
}

// Quoted text is stepped over whole, so an "ampm" inside quotes does not switch hours to the
// 12-hour count; the four letters match in any case.
bool HasDesignator(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as text, so nothing after it can be
            // a designator.
            if (close == std::string_view::npos) return false;
            i = close + 1;
        } else if (Lower(c) == 'a' && pattern.size() - i >= 4 && Lower(pattern[i + 1]) == 'm' &&
                   Lower(pattern[i + 2]) == 'p' && Lower(pattern[i + 3]) == 'm') {
            return true;
        } else {
            ++i;
        }
    }
    return false;
}

std::string Reference(std::string_view pattern, const TDateTimeParts& parts, int weekday,
                      const TFormatSettings& settings) {
    // Decided before rendering because a designator anywhere, even after the hours, changes every
    // h in the pattern.
    const bool twelveHour = HasDesignator(pattern);
    const TCivilDate& date = parts.date;
    const TTimeOfDay& time = parts.time;
    std::string out;
    // Set only when an h run ends and cleared only by a designator; quoted text and separators
    // leave it alone, so in "hh:mm" and "h'x'm" the m is minutes.
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const char lower = Lower(c);
        if (c == '\'' || c == '"') {
            std::size_t close = pattern.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern as text; i then lands past the end
            // and the loop stops.
            if (close == std::string_view::npos) close = pattern.size();
            out += pattern.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (lower == 'a' && pattern.size() - i >= 4 && Lower(pattern[i + 1]) == 'm' &&
                   Lower(pattern[i + 2]) == 'p' && Lower(pattern[i + 3]) == 'm') {
            // Hours 0..11 take the morning designator and 12..23 the afternoon one.
            out += time.hour < 12 ? settings.MorningDesignator : settings.AfternoonDesignator;
            afterHour = false;
            i += 4;
        } else if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 'n' ||
                   lower == 's') {
            // The run is case-blind, so "dD" counts as one run of two.
            std::size_t count = 0;
            while (i < pattern.size() && Lower(pattern[i]) == lower) ++i, ++count;
            // Runs longer than four fall into the longest form: "ddddd" has count 5 and writes the
            // long day name.
            const bool two = count >= 2;
            switch (lower) {
                case 'd':
                    out += count <= 2   ? Digits(date.day, two)
                           : count == 3 ? settings.ShortDayNames[weekday]
                                        : settings.LongDayNames[weekday];
                    break;
                case 'm':
                    // Only m and mm become minutes after an hour; "hmmm" still writes the short
                    // month name.
                    if (afterHour && count <= 2) {
                        out += Digits(time.minute, two);
                    } else {
                        out += count <= 2   ? Digits(date.month, two)
                               : count == 3 ? settings.ShortMonthNames[date.month - 1]
                                            : settings.LongMonthNames[date.month - 1];
                    }
                    break;
                case 'y': {
                    std::string year = std::to_string(date.year);
                    if (count <= 2) {
                        // For example, 2024 gives "24" and 2005 gives "05"; three or more y's
                        // write the whole year padded to four digits, so 987 gives "0987".
                        year = Digits(date.year % 100, true);
                    } else if (year.size() < 4) {
                        year.insert(0, 4 - year.size(), '0');
                    }
                    out += year;
                    break;
                }
                case 'h': {
                    int hour = time.hour;
                    // Hour 0 becomes 12, hour 12 stays 12, and hour 13 becomes 1.
                    if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
                    out += Digits(hour, two);
                    break;
                }
                case 'n':
                    out += Digits(time.minute, two);
                    break;
                default:
                    // Reached only for 's', since the letter test above admits only six letters.
                    out += Digits(time.second, two);
                    break;
            }
            afterHour = lower == 'h';
        } else if (c == '/') {
            out += settings.DateSeparator;
            ++i;
        } else if (c == ':') {
            out += settings.TimeSeparator;
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    TDateTimeValue value;
    // Days take any int32, while the milliseconds are reduced into one day, 0..86,399,999.
    value.days = input.Number<std::int32_t>();
    value.msecs = static_cast<std::int32_t>(input.Number<std::uint32_t>() % 86'400'000);
    const std::uint8_t choice = input.Byte();
    TFormatSettings settings;
    // With bit 0 set, each text is read up to the next 0x01 byte and can be empty.
    if (choice & 1) {
        // Separators, designators and names of other lengths than the defaults.
        settings.DateSeparator = std::string(input.Until('\x01'));
        settings.TimeSeparator = std::string(input.Until('\x01'));
        settings.MorningDesignator = std::string(input.Until('\x01'));
        settings.AfternoonDesignator = std::string(input.Until('\x01'));
        // Only one long month name and one short day name are replaced, at an index taken from the
        // next byte.
        settings.LongMonthNames[input.Byte() % 12] = std::string(input.Until('\x01'));
        settings.ShortDayNames[input.Byte() % 7] = std::string(input.Until('\x01'));
    }
    const std::string pattern(input.Rest());

    const TDateTimePattern compiled(pattern);
    const TBoundDateTimePattern bound(compiled, settings);
    const TDateTimeParts parts = DecodeDateTime(value);
    // Render writes into a buffer that is kSlack bytes larger than MaxLength() and returns its
    // end, so an overrun can be seen by the length check below instead of corrupting memory.
    std::string rendered(bound.MaxLength() + TBoundDateTimePattern::kSlack, '\0');
    char* const end = bound.Render(rendered.data(), parts, value.days);
    const auto length = static_cast<std::size_t>(end - rendered.data());
    Check(length <= bound.MaxLength(), "rendering stays within MaxLength()", pattern);
    rendered.resize(length);
    // The one-call formatter must agree with the compiled form for every day value, including days
    // outside the civil range.
    Check(FormatDateTime(pattern, value, settings) == rendered,
          "FormatDateTime renders as the bound pattern", pattern);

    std::int32_t first = 0, last = 0;
    TryEncodeDate(1, 1, 1, first);
    TryEncodeDate(9999, 12, 31, last);
    // Days outside 1-01-01..9999-12-31 skip the round trip and the reference comparison.
    if (value.days < first || value.days > last) return 0;  // only the time is sure to be right
    const TCivilDate& date = parts.date;
    std::int32_t back = 0;
    Check(TryEncodeDate(date.year, date.month, date.day, back) && back == value.days,
          "a day decodes to a date that encodes back to it");
    Check(EncodeTime(parts.time.hour, parts.time.minute, parts.time.second, parts.time.msec) ==
              value.msecs,
          "a time decodes to parts that encode back to it");
    // The reference is computed from the decoded parts, so it checks pattern handling only, not
    // decoding.
    const std::string expected = Reference(pattern, parts, DayOfWeek(value.days), settings);
    Check(rendered == expected, "the pattern renders as its rules say",
          pattern + " gave " + rendered + ", expected " + expected);
    return 0;
}
