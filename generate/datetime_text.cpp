/*
 * Works with dates as day numbers and times of day as milliseconds, and renders both through
 * patterns. Dates convert through years that begin in March and repeat every 400 years, so the
 * leap day needs no special case and one floor division finds the cycle. TDateTimePattern reads
 * its text once into Element records, each an Op with a leading-zero flag or an offset into the
 * pattern text. Append decodes the value, the calendar date only when the pattern shows one, and
 * hands the parts to TBoundDateTimePattern, which writes into a buffer sized beforehand.
 * AppendDateTimeText and FormatDateTime compile the pattern anew on each call.
 */
#include "datetime_text.h"

#include "bound_datetime_pattern.h"
#include "errors.h"

namespace kestrow {

namespace {

// Days in 400 Gregorian years: 400 × 365 plus 97 leap days.
constexpr std::int64_t kDaysPer400Years = 146097;
// Day number of 1 March of year 0, the start of the first 400-year cycle of the computation
// below; 30 December 1899 is day 0.
constexpr std::int64_t kCycleStartDay = -693899;
constexpr std::int32_t kMsecsPerDay = 86400000;

// Years in the computation begin on 1 March, so that the leap day is the last day of a year.
// Day of such a year (0..365) on which the month `shiftedMonth` (0 = March .. 11 = February)
// begins.
constexpr int MonthStartInShiftedYear(int shiftedMonth) {
    // Example: shiftedMonth 1 (April) gives (153 + 2) / 5 = 31, after March's 31 days;
    // shiftedMonth 11 (February) gives (1683 + 2) / 5 = 337.
    return (153 * shiftedMonth + 2) / 5;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Integer division rounded toward minus infinity: FloorDiv(-1, 146097) is -1 where -1 / 146097
    // is 0, which DecodeDate needs for days before the cycle start.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12, as kDays is read at month - 1.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One element of a date/time pattern.
struct TPatternElement {
    enum Kind { kText, kLetters, kDesignator, kDateSeparator, kTimeSeparator } kind = kText;
    std::string_view text;  // kText: the characters to copy
    char letter = 0;        // kLetters: d, m, y, h, n or s in lower case
    int count = 0;          // kLetters: length of the run
};

bool IsPatternLetter(char lower) {
    return lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 'n' ||
           lower == 's';
}

bool StartsWithDesignator(std::string_view rest) {
    return rest.size() >= 4 && LowerAscii(rest[0]) == 'a' && LowerAscii(rest[1]) == 'm' &&
           LowerAscii(rest[2]) == 'p' && LowerAscii(rest[3]) == 'm';
}

// Reads the element that starts at `pos` and moves `pos` past it. An unterminated quote runs to
// the end of the pattern.
TPatternElement NextElement(std::string_view pattern, std::size_t& pos) {
    TPatternElement element;
    const char c = pattern[pos];
    const char lower = LowerAscii(c);
    if (c == '\'' || c == '"') {
        const std::size_t close = pattern.find(c, pos + 1);
        const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
        element.text = pattern.substr(pos + 1, end - pos - 1);
        // A closing quote is skipped; without one, pos stops at the end. The quote characters
        // themselves never enter the text.
        pos = close == std::string_view::npos ? end : end + 1;
    } else if (lower == 'a' && StartsWithDesignator(pattern.substr(pos))) {
        element.kind = TPatternElement::kDesignator;
        pos += 4;
    } else if (IsPatternLetter(lower)) {
        element.kind = TPatternElement::kLetters;
        element.letter = lower;
        const std::size_t start = pos;
        while (pos < pattern.size() && LowerAscii(pattern[pos]) == lower) ++pos;
        element.count = static_cast<int>(pos - start);
    } else if (c == '/') {
        element.kind = TPatternElement::kDateSeparator;
        ++pos;
    } else if (c == ':') {
        element.kind = TPatternElement::kTimeSeparator;
        ++pos;
    } else {
        // Any other character is copied as a one-character text element.
        element.text = pattern.substr(pos, 1);
        ++pos;
    }
    return element;
}

}  // namespace

std::int32_t EncodeDate(int year, int month, int day) {
    std::int32_t days = 0;
    if (!TryEncodeDate(year, month, day, days)) throw EInvalidOp("Invalid argument to date encode");
    return days;
}

bool TryEncodeDate(int year, int month, int day, std::int32_t& days) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return false;
    }
    // Count from 1 March of year 0; years start in March, so that the leap day comes last. The
    // shifted year is never negative here.
    const unsigned shiftedYear = static_cast<unsigned>(month > 2 ? year : year - 1);
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Counts leap years 1 through shiftedYear; each one's leap day ends an earlier shifted year,
    // so these are exactly the leap days before this shifted year begins.
    const unsigned leapDays = shiftedYear / 4 - shiftedYear / 100 + shiftedYear / 400;
    // Example: year 1, month 1, day 1 gives shiftedYear 0, shiftedMonth 10 and month start 306, so
    // days = 306 - 693899 = -693593.
    days = static_cast<std::int32_t>(shiftedYear * 365 + leapDays +
                                     static_cast<unsigned>(MonthStartInShiftedYear(shiftedMonth)) +
                                     static_cast<unsigned>(day - 1) + kCycleStartDay);
    return true;
}

TCivilDate DecodeDate(std::int32_t days) {
    const std::int64_t fromStart = std::int64_t{days} - kCycleStartDay;
    const std::int64_t cycle = FloorDiv(fromStart, kDaysPer400Years);
    const std::int64_t dayOfCycle = fromStart - cycle * kDaysPer400Years;  // 0..146096
    // Leave out the leap days before this day so that every year counts 365 days.
    const std::int64_t yearOfCycle =
        (dayOfCycle - dayOfCycle / 1460 + dayOfCycle / 36524 - dayOfCycle / 146096) / 365;
    const std::int64_t dayOfYear =
        dayOfCycle - (yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100);  // 0..365
    // Inverse of MonthStartInShiftedYear: dayOfYear 306 gives 1532 / 153 = 10, January.
    const int shiftedMonth = static_cast<int>((5 * dayOfYear + 2) / 153);        // 0 = March
    TCivilDate date;
    date.day = static_cast<int>(dayOfYear - MonthStartInShiftedYear(shiftedMonth) + 1);
    date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February fall in the calendar year after the March that began their shifted
    // year, hence the added 1.
    date.year = static_cast<int>(cycle * 400 + yearOfCycle + (date.month <= 2 ? 1 : 0));
    return date;
}

int DayOfWeek(std::int32_t days) {
    // Day 0 was a Saturday.
    return static_cast<int>((std::int64_t{days} % 7 + 13) % 7);
}

std::int32_t EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999) {
        throw EInvalidOp("Invalid argument to time encode");
    }
    // The largest accepted input, 23:59:59.999, gives 86399999, well within int32.
    return ((hour * 60 + minute) * 60 + second) * 1000 + msec;
}

TTimeOfDay DecodeTime(std::int32_t msecs) {
    // A value outside one day is taken modulo a day.
    std::int32_t rest = msecs % kMsecsPerDay;
    // C++ % keeps the dividend's sign, so a negative remainder is shifted up: -1 becomes 86399999,
    // decoded as 23:59:59.999.
    if (rest < 0) rest += kMsecsPerDay;
    TTimeOfDay time;
    time.msec = rest % 1000;
    rest /= 1000;
    time.second = rest % 60;
    rest /= 60;
    time.minute = rest % 60;
    time.hour = rest / 60;
    return time;
}

TDateTimeParts DecodeDateTime(TDateTimeValue value, bool withDate) {
    TDateTimeParts parts;
    if (withDate) parts.date = DecodeDate(value.days);
    parts.time = DecodeTime(value.msecs);
    return parts;
}

TDateTimePattern::TDateTimePattern(std::string pattern) : text_(std::move(pattern)) {
    const std::string_view view = text_;
    // Reset by any letter element other than h and by a designator; text and separators leave it
    // alone, so in "hh:mm" the colon does not break the link.
    bool afterHour = false;  // the last letter element was an hour
    for (std::size_t pos = 0; pos < view.size();) {
        const TPatternElement element = NextElement(view, pos);
        Element compiled;
        switch (element.kind) {
            case TPatternElement::kText:
                compiled.op = Op::kText;
                // Offsets rather than pointers: a copied or moved pattern, whose text_ may sit
                // elsewhere, still finds its literal text.
                compiled.textStart = static_cast<std::uint32_t>(element.text.data() - view.data());
                compiled.textLength = static_cast<std::uint32_t>(element.text.size());
                break;
            case TPatternElement::kDateSeparator:
                compiled.op = Op::kDateSeparator;
                break;
            case TPatternElement::kTimeSeparator:
                compiled.op = Op::kTimeSeparator;
                break;
            case TPatternElement::kDesignator:
                compiled.op = Op::kDesignator;
                twelveHour_ = true;
                afterHour = false;
                break;
            case TPatternElement::kLetters: {
                const int count = element.count;
                compiled.leadingZero = count >= 2;
                switch (element.letter) {
                    case 'd':
                        compiled.op = count <= 2   ? Op::kDay
                                      : count == 3 ? Op::kDayName
                                                   : Op::kLongDayName;
                        break;
                    case 'm':
                        // "m" right after an hour element means minutes.
                        if (afterHour && count <= 2) {
                            compiled.op = Op::kMinute;
                        } else {
                            compiled.op = count <= 2   ? Op::kMonth
                                          : count == 3 ? Op::kMonthName
                                                       : Op::kLongMonthName;
                        }
                        break;
                    case 'y':
                        // "y" and "yy" both give a two-digit year; three or more letters give
                        // four.
                        compiled.op = count <= 2 ? Op::kYear2 : Op::kYear4;
                        break;
                    case 'h':
                        compiled.op = Op::kHour;
                        break;
                    case 'n':
                        compiled.op = Op::kMinute;
                        break;
                    default:
                        // Only s can reach here, since IsPatternLetter admits nothing else.
                        compiled.op = Op::kSecond;
                        break;
                }
                afterHour = element.letter == 'h';
                break;
            }
        }
        // Weekday names do not set showsDate_, so a pattern such as "dddd hh:nn" skips DecodeDate;
        // Render is still given value.days.
        switch (compiled.op) {
            case Op::kDay:
            case Op::kMonth:
            case Op::kMonthName:
            case Op::kLongMonthName:
            case Op::kYear2:
            case Op::kYear4:
                showsDate_ = true;
                break;
            default:
                break;
        }
        elements_.push_back(compiled);
    }
}

void TDateTimePattern::Append(std::string& text, TDateTimeValue value,
                              const TFormatSettings& settings) const {
    const TBoundDateTimePattern bound(*this, settings);
    // The calendar date is worked out only for a pattern that shows it.
    const TDateTimeParts parts = DecodeDateTime(value, showsDate_);
    const std::size_t start = text.size();
    // The buffer is grown by the bound pattern's largest length plus kSlack before Render writes
    // into it, then cut back to where Render stopped, so text before start is kept.
    text.resize(start + bound.MaxLength() + TBoundDateTimePattern::kSlack);
    char* const end = bound.Render(text.data() + start, parts, value.days);
    text.resize(static_cast<std::size_t>(end - text.data()));
}

void AppendDateTimeText(std::string& out, std::string_view pattern, TDateTimeValue value,
                        const TFormatSettings& settings) {
    // Compiles the pattern on each call; for repeated use, keep a TDateTimePattern and call its
    // Append.
    TDateTimePattern(std::string(pattern)).Append(out, value, settings);
}

std::string FormatDateTime(std::string_view pattern, TDateTimeValue value,
                           const TFormatSettings& settings) {
    std::string out;
    AppendDateTimeText(out, pattern, value, settings);
    return out;
}

}  // namespace kestrow
