/*
 * Converts between date, time and date-and-time values and the grid editor's text. WidenPattern
 * scans the locale's short date pattern once. It yields the editing pattern that formats_ writes
 * with, and the day, month and year order that Read assigns numbers by. Read splits the typed text
 * into runs of digits: the first three go to the date in that order and the rest to the time. A
 * designator is found in the text after the date numbers. Whatever the field type does not show is
 * taken from the old value.
 */
#include "cell_date_text.h"

#include <algorithm>
#include <vector>

#include "generate/datetime_text.h"
#include "generate/errors.h"

namespace kestrow {

namespace {

// Numbers above this are too large for any part of a date or a time.
constexpr int kTooLarge = 1000000;
// Used to drop the milliseconds the editor never shows, both when choosing to show a time and when
// comparing with the old value.
constexpr std::int32_t kMsecsPerSecond = 1000;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Matches the designator placeholder in any case, so its 'm' is never taken for a month.
bool StartsWithDesignator(std::string_view rest) {
    return rest.size() >= 4 && LowerAscii(rest[0]) == 'a' && LowerAscii(rest[1]) == 'm' &&
           LowerAscii(rest[2]) == 'p' && LowerAscii(rest[3]) == 'm';
}

// The editing pattern and the order in which it shows day, month and year.
struct TEditingPattern {
    std::string text;
    std::string order;
};

// Example: "dddd, MMMM d" gives "dddd, mm d/yyyy" with order "mdy". The day name is kept but not
// noted, the month becomes "mm", and the missing year is appended.
TEditingPattern WidenPattern(std::string_view pattern) {
    TEditingPattern result;
    std::string& out = result.text;
    const auto note = [&result](char part) {
        if (result.order.find(part) == std::string::npos) result.order += part;
    };
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        const char lower = LowerAscii(c);
        // A quoted literal is copied through its closing quote; an unclosed quote takes the rest
        // of the pattern.
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, pos + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close + 1;
            out.append(pattern.substr(pos, end - pos));
            pos = end;
        } else if (lower == 'a' && StartsWithDesignator(pattern.substr(pos))) {
            out.append(pattern.substr(pos, 4));
            pos += 4;
        } else if (lower == 'd' || lower == 'm' || lower == 'y') {
            std::size_t end = pos;
            while (end < pattern.size() && LowerAscii(pattern[end]) == lower) ++end;
            const std::size_t count = end - pos;
            if (lower == 'y') {
                out += "yyyy";
            } else if (lower == 'm' && count > 2) {
                out += "mm";
            } else {
                out.append(pattern.substr(pos, count));  // a day name (ddd, dddd) stays a name
            }
            // Day names (three or more d's) do not fix the day's place in the order.
            if (lower != 'd' || count <= 2) note(lower);
            pos = end;
        } else {
            out += c;
            ++pos;
        }
    }
    // Parts the pattern lacks are appended in day, month, year order, so the order always ends
    // with exactly three letters.
    for (const char part : {'d', 'm', 'y'}) {
        if (result.order.find(part) != std::string::npos) continue;
        out += '/';
        out += part == 'y' ? std::string("yyyy") : std::string(1, part);
        result.order += part;
    }
    return result;
}

TFormatSettings WithDatePattern(TFormatSettings settings, std::string pattern) {
    settings.ShortDatePattern = std::move(pattern);
    return settings;
}

// A run of the digits 0 to 9 in the typed text.
struct TNumber {
    int value = 0;      // kTooLarge when larger
    int digits = 0;     // as typed, leading zeros included
    qsizetype end = 0;  // where in the text it ends
};

// Example: "12/31/2099 10:05 pm" gives 12, 31, 2099, 10 and 5, with digits 2, 2, 4, 2 and 2.
// Values stop at kTooLarge, so a long run of digits cannot overflow int.
std::vector<TNumber> Numbers(const QString& text) {
    std::vector<TNumber> numbers;
    bool inNumber = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            inNumber = false;
            continue;
        }
        if (!inNumber) numbers.emplace_back();
        inNumber = true;
        TNumber& number = numbers.back();
        number.value = std::min(number.value * 10 + (c - u'0'), kTooLarge);
        ++number.digits;
        number.end = i + 1;
    }
    return numbers;
}

// An empty designator is refused outright, since every text contains the empty string.
bool Mentions(QStringView text, const std::string& designator) {
    return !designator.empty() &&
           text.contains(QString::fromStdString(designator), Qt::CaseInsensitive);
}

// The time of day of up to three numbers (hours, minutes, seconds) and the designator found in
// `rest`; false when it is not a time.
bool TimeOf(const TNumber* numbers, std::size_t count, QStringView rest,
            const TFormatSettings& settings, std::int32_t& msecs) {
    // Minutes and seconds not typed stay 0. "10 pm" reads as 22, "12 am" as 0 and "12 pm" stays
    // 12.
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) parts[i] = numbers[i].value;
    int& hour = parts[0];
    if (Mentions(rest, settings.AfternoonDesignator) && hour < 12) hour += 12;
    if (Mentions(rest, settings.MorningDesignator) && hour == 12) hour = 0;
    if (hour > 23 || parts[1] > 59 || parts[2] > 59) return false;
    msecs = EncodeTime(hour, parts[1], parts[2]);
    return true;
}

}  // namespace

std::string EditingDatePattern(std::string_view shortDatePattern) {
    return WidenPattern(shortDatePattern).text;
}

TCellDateText::TCellDateText(const TFormatSettings& settings)
    : settings_(settings),
      formats_(WithDatePattern(settings, EditingDatePattern(settings.ShortDatePattern))) {
    // copy_n takes three characters, which the order always has.
    const std::string order = WidenPattern(settings.ShortDatePattern).order;
    std::copy_n(order.begin(), order_.size(), order_.begin());
}

// A date-and-time whose msecs are under 1000 shows as a date alone.
std::string TCellDateText::Text(TFieldType type, TDateTimeValue value) const {
    const bool showDate = type != TFieldType::ftTime;
    // As the grid shows it: a date and time without hours, minutes and seconds shows its date.
    const bool showTime = type == TFieldType::ftTime ||
                          (type == TFieldType::ftDateTime && value.msecs / kMsecsPerSecond != 0);
    std::string text;
    formats_.AppendDateTime(text, value, nullptr, showDate, showTime);
    return text;
}

TDateTimeValue TCellDateText::Read(const QString& text, TFieldType type,
                                   const TDateTimeValue* old) const {
    // A date field takes exactly three numbers, a time field one to three, and a date-and-time
    // field three to six.
    const std::vector<TNumber> numbers = Numbers(text);
    const std::size_t dateCount = type == TFieldType::ftTime ? 0 : 3;
    // The min keeps the unsigned subtraction from wrapping when fewer numbers than the date needs
    // were typed; that case is refused just below.
    const std::size_t timeCount = numbers.size() - std::min(numbers.size(), dateCount);
    const std::size_t fewestTimeNumbers = type == TFieldType::ftTime ? 1 : 0;
    const std::size_t mostTimeNumbers = type == TFieldType::ftDate ? 0 : 3;
    if (numbers.size() < dateCount || timeCount < fewestTimeNumbers ||
        timeCount > mostTimeNumbers) {
        ThrowInvalidCellValue(text);
    }

    // Starting from the old value keeps a date field's time and a time field's date.
    TDateTimeValue value = old != nullptr ? *old : TDateTimeValue{};
    if (dateCount > 0) {
        int day = 0, month = 0, year = 0;
        for (std::size_t i = 0; i < dateCount; ++i) {
            const char part = order_[i];
            // Digits count leading zeros, so "0099" passes as the year 99 while "99" is refused.
            if (part == 'y' && numbers[i].digits < 3) {
                throw EDatabaseError(
                    FormatMessage("'%s' is not a valid date: write the year with four digits",
                                  text.toStdString()));
            }
            (part == 'd' ? day : part == 'm' ? month : year) = numbers[i].value;
        }
        if (!TryEncodeDate(year, month, day, value.days)) ThrowInvalidCellValue(text);
    }
    if (type != TFieldType::ftDate) {
        // A time field searches the whole text for the designator; otherwise the search starts
        // after the year, month or day typed last.
        const qsizetype restStart = dateCount > 0 ? numbers[dateCount - 1].end : 0;
        std::int32_t msecs = 0;
        if (!TimeOf(numbers.data() + dateCount, timeCount, QStringView(text).mid(restStart),
                    settings_, msecs)) {
            ThrowInvalidCellValue(text);
        }
        // A time typed as it was shown keeps the milliseconds the editor does not show.
        const bool asShown = old != nullptr && msecs == old->msecs - old->msecs % kMsecsPerSecond;
        if (!asShown) value.msecs = msecs;
    }
    return value;
}

void ThrowInvalidCellValue(const QString& text) {
    throw EDatabaseError(FormatMessage("'%s' is not a valid value", text.toStdString()));
}

}  // namespace kestrow
