/*
 * Turns a parsed date/time pattern and one set of format settings into a list of steps and one
 * shared text of pieces, then renders values by walking those steps. The constructor stores the
 * designators and the day and month names as pieces first. It then folds each separator and quoted
 * text into the trail of the step before it, or into a text step, and adds up the widest output in
 * maxLength_. Render copies pieces and trails eight bytes at a time, which relies on the zero
 * slack appended to pieces_ and on the caller's buffer having kSlack spare bytes.
 */
#include "bound_datetime_pattern.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "digit_pairs.h"

namespace kestrow {

namespace {

// The most characters a number takes: a sign and the digits of a 64-bit value.
constexpr std::size_t kMaxNumberLength = 20;

// Handles values outside PutNumber's fast paths: it writes '-' for a negative value, converts the
// magnitude, then pads with zeros before the digits, so -5 at width 2 gives "-05".
char* PutWideNumber(char* out, std::int64_t value, int minWidth) {
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Padding counts from the digit count up to minWidth; a number already that wide gets none.
    for (auto length = result.ptr - buffer; length < minWidth; ++length) *out++ = '0';
    const auto length = static_cast<std::size_t>(result.ptr - buffer);
    std::memcpy(out, buffer, length);
    return out + length;
}

// Decimal digits of `value`, with leading zeros up to `minWidth` (1, 2 or 4).
[[gnu::always_inline]] inline char* PutNumber(char* out, std::int64_t value, int minWidth) {
    // A value under 10 takes one byte unless a leading zero is asked for, so 7 gives "7" at width
    // 1 and "07" at width 2.
    if (value >= 0 && value < 100 && minWidth <= 2) {  // days, months, hours and the like
        if (value < 10 && minWidth < 2) {
            *out = static_cast<char>('0' + value);
            return out + 1;
        }
        PutDigitPair(out, static_cast<unsigned>(value));
        return out + 2;
    }
    // A year is written as two digit pairs, so 987 gives "09" then "87".
    if (value >= 0 && value < 10000 && minWidth == 4) {  // years
        PutDigitPair(out, static_cast<unsigned>(value / 100));
        PutDigitPair(out + 2, static_cast<unsigned>(value % 100));
        return out + 4;
    }
    return PutWideNumber(out, value, minWidth);
}

}  // namespace

// The start is the size of pieces_ before appending, so pieces lie in the order they are added.
TBoundDateTimePattern::Piece TBoundDateTimePattern::AddPiece(std::string_view text) {
    const Piece piece{static_cast<std::uint32_t>(pieces_.size()),
                      static_cast<std::uint32_t>(text.size())};
    pieces_.append(text);
    return piece;
}

TBoundDateTimePattern::TBoundDateTimePattern(const TDateTimePattern& pattern,
                                             const TFormatSettings& settings)
    : twelveHour_(pattern.twelveHour_) {
    // Returns the longest name's length, which is the most one name element can add to maxLength_.
    const auto addNames = [this](auto& pieces, const auto& names) {
        std::size_t longest = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            pieces[i] = AddPiece(names[i]);
            longest = std::max(longest, names[i].size());
        }
        return longest;
    };
    // Names and designators are stored before any pattern text, so a text piece added later is
    // always the last one in pieces_.
    designators_ = {AddPiece(settings.MorningDesignator), AddPiece(settings.AfternoonDesignator)};
    const std::size_t designatorLength =
        std::max(settings.MorningDesignator.size(), settings.AfternoonDesignator.size());
    const std::size_t shortDayLength = addNames(shortDayNames_, settings.ShortDayNames);
    const std::size_t longDayLength = addNames(longDayNames_, settings.LongDayNames);
    const std::size_t shortMonthLength = addNames(shortMonthNames_, settings.ShortMonthNames);
    const std::size_t longMonthLength = addNames(longMonthNames_, settings.LongMonthNames);

    // Text and separators fall through to the joining code below; every other element becomes its
    // own step and adds its widest output to maxLength_.
    for (const TDateTimePattern::Element& element : pattern.elements_) {
        std::string_view text;
        switch (element.op) {
            case Op::kText:
                text =
                    std::string_view(pattern.text_).substr(element.textStart, element.textLength);
                break;
            case Op::kDateSeparator:
                text = settings.DateSeparator;
                break;
            case Op::kTimeSeparator:
                text = settings.TimeSeparator;
                break;
            default:
                steps_.emplace_back();
                steps_.back().op = element.op;
                steps_.back().leadingZero = element.leadingZero;
                switch (element.op) {
                    case Op::kDesignator:
                        maxLength_ += designatorLength;
                        break;
                    case Op::kDayName:
                        maxLength_ += shortDayLength;
                        break;
                    case Op::kLongDayName:
                        maxLength_ += longDayLength;
                        break;
                    case Op::kMonthName:
                        maxLength_ += shortMonthLength;
                        break;
                    case Op::kLongMonthName:
                        maxLength_ += longMonthLength;
                        break;
                    default:
                        // A number reserves room for any 64-bit value with its sign, whatever its
                        // width.
                        maxLength_ += kMaxNumberLength;
                        break;
                }
                continue;
        }
        maxLength_ += text.size();
        // An empty separator setting makes no step; its length, zero, has already been counted.
        if (text.empty()) continue;
        Step* const last = steps_.empty() ? nullptr : &steps_.back();
        // Text after a number or name rides in that step's trail while the trail stays within
        // kSlack bytes, so "dd/mm" becomes a day step with trail "/" followed by a month step.
        if (last != nullptr && last->op != Op::kText && last->trailLength + text.size() <= kSlack) {
            text.copy(last->trail + last->trailLength, text.size());
            last->trailLength = static_cast<std::uint8_t>(last->trailLength + text.size());
        } else if (last != nullptr && last->op == Op::kText && last->trailLength == 0 &&
                   last->text.start + last->text.length == pieces_.size()) {
            // Text right after text (the pieces are added in order) grows the piece before.
            pieces_.append(text);
            last->text.length += static_cast<std::uint32_t>(text.size());
        } else {
            // With no step before it, or when the step before cannot take it, the text becomes its
            // own kText step.
            Step step;
            step.text = AddPiece(text);
            steps_.push_back(step);
        }
    }
    // Every piece can be read eight bytes at a time.
    pieces_.append(kSlack, '\0');
}

// A short piece is copied as a full kSlack-byte block, but the output advances only by its length;
// the extra bytes fall into the caller's slack and are overwritten by what follows.
char* TBoundDateTimePattern::Put(char* out, Piece piece) const {
    const char* const from = pieces_.data() + piece.start;
    if (piece.length <= kSlack) {
        std::memcpy(out, from, kSlack);
    } else {
        std::memcpy(out, from, piece.length);
    }
    return out + piece.length;
}

char* TBoundDateTimePattern::Render(char* out, const TDateTimeParts& parts,
                                    std::int32_t days) const {
    const TCivilDate& date = parts.date;
    const TTimeOfDay& time = parts.time;
    // Each step writes its text or number, then copies its whole eight-byte trail and advances by
    // trailLength, so a step with no trail costs one fixed copy.
    for (const Step& step : steps_) {
        // A leading zero means width 2 for day, month, hour, minute and second.
        const int width = step.leadingZero ? 2 : 1;
        switch (step.op) {
            case Op::kText:
                out = Put(out, step.text);
                break;
            case Op::kDesignator:
                // Hours 0 to 11 take the morning designator, and 12 to 23 the afternoon one.
                out = Put(out, designators_[time.hour < 12 ? 0 : 1]);
                break;
            case Op::kDay:
                out = PutNumber(out, date.day, width);
                break;
            case Op::kDayName:
                // The day name comes from the day number through DayOfWeek, not from the civil
                // date.
                out = Put(out, shortDayNames_[static_cast<std::size_t>(DayOfWeek(days))]);
                break;
            case Op::kLongDayName:
                out = Put(out, longDayNames_[static_cast<std::size_t>(DayOfWeek(days))]);
                break;
            case Op::kMonth:
                out = PutNumber(out, date.month, width);
                break;
            case Op::kMonthName:
                // Months 1 to 12 index names 0 to 11.
                out = Put(out, shortMonthNames_[static_cast<std::size_t>(date.month - 1)]);
                break;
            case Op::kLongMonthName:
                out = Put(out, longMonthNames_[static_cast<std::size_t>(date.month - 1)]);
                break;
            case Op::kYear2:
                // Negative years are brought into 0..99 as well: -1 gives (-1 + 100) % 100 = 99.
                out = PutNumber(
                    out, date.year >= 0 ? date.year % 100 : (date.year % 100 + 100) % 100, 2);
                break;
            case Op::kYear4:
                out = PutNumber(out, date.year, 4);
                break;
            case Op::kHour: {
                int hour = time.hour;
                // On a twelve-hour clock, 0 and 12 show as 12 and 13 shows as 1.
                if (twelveHour_) hour = hour % 12 == 0 ? 12 : hour % 12;
                out = PutNumber(out, hour, width);
                break;
            }
            case Op::kMinute:
                out = PutNumber(out, time.minute, width);
                break;
            case Op::kSecond:
                out = PutNumber(out, time.second, width);
                break;
            default:  // separators were made text
                break;
        }
        std::memcpy(out, step.trail, kSlack);
        out += step.trailLength;
    }
    return out;
}

}  // namespace kestrow
