/*
 * Parses the fixed text forms that engines give dates, times and decimals in. Digits are read at
 * set positions and the parts are handed to EncodeDate and EncodeTime, whose EInvalidOp becomes a
 * false result. Decimals are scaled to ten-thousandths by walking their digits with overflow
 * checks. ThrowInvalidValue builds the error for a value that none of these accepts, quoting it
 * cut on a character boundary.
 */
#include "value_text.h"

#include <cstdint>
#include <limits>

#include "generate/datetime_text.h"
#include "generate/errors.h"

namespace kestrow {

namespace {

constexpr int kMaxValueChars = 40;  // of a value quoted in an error message

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// `count` digits at `pos`.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    // Checked before reading, so a short text gives false instead of reading past its end; value
    // may be partly set when the result is false.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool ParseDatePart(std::string_view text, std::int32_t& days) {
    int year = 0, month = 0, day = 0;
    // The length and both dashes are checked before the digits, so every digit read stays inside
    // the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadDigits(text, 0, 4, year) ||
        !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day)) {
        return false;
    }
    try {
        // EncodeDate's EInvalidOp for a day that does not exist, such as month 13 or 30 February,
        // becomes false.
        days = EncodeDate(year, month, day);
    } catch (const EInvalidOp&) {
        return false;
    }
    return true;
}

// "HH:MM[:SS[.f]]" with one to nine digits of a second; digits after the milliseconds are
// dropped (rounded down), as a time of day cannot hold them.
bool ParseTimePart(std::string_view text, std::int32_t& msecs) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (text.size() < 5 || text[2] != ':' || !ReadDigits(text, 0, 2, hour) ||
        !ReadDigits(text, 3, 2, minute)) {
        return false;
    }
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || !ReadDigits(text, 6, 2, second)) return false;
        if (text.size() > 8) {
            // The size is at least 9 here, so this cannot wrap around; the text after "HH:MM:SS"
            // must be a point followed by the fraction.
            const std::size_t digits = text.size() - 9;
            if (text[8] != '.' || digits < 1 || digits > 9) return false;
            // Takes the first three fraction digits, padded with zeros: ".5" gives 500 and
            // ".123456" gives 123.
            for (std::size_t i = 0; i < 3; ++i) {
                const char c = i < digits ? text[9 + i] : '0';
                if (!IsDigit(c)) return false;
                msec = msec * 10 + (c - '0');
            }
            // The remaining digits are only checked, never added, which is what rounds down.
            for (std::size_t i = 3; i < digits; ++i) {
                if (!IsDigit(text[9 + i])) return false;
            }
        }
    }
    try {
        msecs = EncodeTime(hour, minute, second, msec);
    } catch (const EInvalidOp&) {
        return false;
    }
    return true;
}

// Ten-thousandths of a decimal number text (sign, digits with an optional point, optional
// exponent), rounded half away from zero on the decimal digits themselves.
bool ParseDecimalUnits(std::string_view text, std::int64_t& units) {
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++pos;
    const std::size_t intStart = pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    const std::size_t intDigits = pos - intStart;
    std::size_t fracStart = pos;
    if (pos < text.size() && text[pos] == '.') fracStart = ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    const std::size_t fracDigits = pos - fracStart;
    // A lone sign or point has no digits and is refused; "5." and ".5" both pass.
    if (intDigits + fracDigits == 0) return false;

    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        const bool exponentNegative = pos < text.size() && text[pos] == '-';
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
        // An "e" at the end, or a lone sign after it, is refused here; any other non-digit after
        // it is caught by the end check below.
        if (pos == text.size()) return false;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            // Further digits are still consumed but stop growing the exponent once it reaches a
            // million, so it cannot overflow; such an exponent is already far beyond any value
            // that fits.
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[pos] - '0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (pos != text.size()) return false;

    // Digits of the whole number of ten-thousandths, counted over integer and fraction digits.
    const std::int64_t total = static_cast<std::int64_t>(intDigits + fracDigits);
    // keep is the number of leading digits that make up the whole ten-thousandths. For "12.34567",
    // keep is 2 + 0 + 4 = 6, the digits 123456 are taken, and the seventh digit (7) rounds the
    // result up to 123457.
    const std::int64_t keep = static_cast<std::int64_t>(intDigits) + exponent + 4;
    const auto digitAt = [&](std::int64_t i) {
        const auto at = static_cast<std::size_t>(i);
        return text[at < intDigits ? intStart + at : fracStart + at - intDigits] - '0';
    };
    // The negative limit is one larger, so -2^63 can be reached.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t magnitude = 0;
    for (std::int64_t i = 0; i < total && i < keep; ++i) {
        const auto digit = static_cast<std::uint64_t>(digitAt(i));
        // Overflow is checked before the multiply-add, against the sign's own limit.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // When there are fewer digits than keep, the value is scaled by ten per missing place: "1.5"
    // gives 15, then 150, 1500 and 15000. A zero skips this loop, so "0e999999" costs nothing.
    for (std::int64_t i = total; i < keep && magnitude != 0; ++i) {
        if (magnitude > limit / 10) return false;
        magnitude *= 10;
    }
    // keep can be 0 or negative for tiny values. "5e-5" has keep 0, so its first digit decides the
    // rounding and gives 1; "1e-9" has keep -4 and gives 0 with no rounding.
    if (keep >= 0 && keep < total && digitAt(keep) >= 5) {
        // Rounding up from the limit would leave the range.
        if (magnitude == limit) return false;
        ++magnitude;
    }
    units =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

void ThrowInvalidValue(std::string_view value, const std::string& fieldName) {
    // Cut after kMaxValueChars characters, not inside one.
    std::size_t cut = 0;
    int chars = 0;
    for (; cut < value.size(); ++cut) {
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so the cut falls only before a lead
        // byte, after kMaxValueChars characters, or at the end.
        if ((static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) continue;
        if (chars == kMaxValueChars) break;
        ++chars;
    }
    throw EDatabaseError(FormatMessage("Invalid value '%s'", std::string(value.substr(0, cut))) +
                         FormatMessage(" for field '%s'", fieldName));
}

}  // namespace kestrow
