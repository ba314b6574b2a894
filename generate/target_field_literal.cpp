#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "datetime_text.h"
#include "number_text.h"
#include "target_literal.h"

namespace kestrow {

namespace {

// Whether `text` is a plain decimal number: sign, digits with at most one point, and an
// exponent; nothing else.
bool IsNumberText(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    bool digits = false, point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (at == text.size()) return true;
    if (text[at] != 'e' && text[at] != 'E') return false;
    if (++at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    if (at == text.size()) return false;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
    }
    return true;
}

// A decimal number reduced to its sign, its significant digits and the power of ten of the last
// one, so that equal numbers compare equal whatever their form.
struct TDecimalNumber {
    bool negative = false;
    std::string digits;
    long exponent = 0;
    bool operator==(const TDecimalNumber&) const = default;
};

TDecimalNumber ReduceNumber(std::string_view text) {
    TDecimalNumber number;
    std::size_t at = 0;
    if (text[at] == '-' || text[at] == '+') number.negative = text[at++] == '-';
    bool point = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        if (text[at] == '.') {
            point = true;
            continue;
        }
        if (!(number.digits.empty() && text[at] == '0')) number.digits.push_back(text[at]);
        if (point) --number.exponent;
    }
    if (at < text.size()) {
        const char* from = text.data() + at + 1;
        if (*from == '+') ++from;
        long power = 0;
        std::from_chars(from, text.data() + text.size(), power);
        number.exponent += power;
    }
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    if (number.digits.empty()) number = {};
    return number;
}

// Decimal digits that every double tells apart.
constexpr int kDoubleDigits = 15;

// Digits of a number text from its first non-zero one, the exponent left out.
int SignificantDigits(std::string_view text) {
    int count = 0;
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') {
            ++count;
        } else if (c == '0' && count > 0) {
            ++count;
        }
    }
    return count;
}

// Whether a number text may stand for a whole number: it has an exponent, or no digit but zeros
// after its point.
bool MayBeWhole(std::string_view text) {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return true;
    for (std::size_t at = point + 1; at < text.size(); ++at) {
        if (text[at] == 'e' || text[at] == 'E') return true;
        if (text[at] != '0') return false;
    }
    return true;
}

bool IsWholeInt64(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void AppendSqliteDecimal(std::string& out, std::string_view text) {
    if (IsWholeInt64(text)) {
        out.append(text);
        return;
    }
    if (IsNumberText(text) && MayBeWhole(text)) {
        // A whole number in another form ("12.000", "1.2e3") as an integer, when it fits one.
        const TDecimalNumber number = ReduceNumber(text);
        if (number.exponent >= 0 && number.digits.size() + number.exponent <= 19) {
            std::string whole = number.negative ? "-" : "";
            whole.append(number.digits).append(static_cast<std::size_t>(number.exponent), '0');
            if (number.digits.empty()) whole = "0";
            if (IsWholeInt64(whole)) {
                out.append(whole);
                return;
            }
        }
    }
    if (text == "Infinity" || text == "-Infinity" || text == "NaN") {
        AppendTargetReal(out, std::strtod(std::string(text).c_str(), nullptr), TDialect::Sqlite);
        return;
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (IsNumberText(text) && SignificantDigits(text) <= kDoubleDigits) {
        // Decimals of up to 15 digits are told apart by the doubles nearest them.
        AppendTargetReal(out, value, TDialect::Sqlite);
        return;
    }
    const std::string copy(text);
    char shortest[64];
    const char* end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    if (!IsNumberText(text) ||
        !(ReduceNumber(text) == ReduceNumber(std::string_view(shortest, end - shortest)))) {
        throw EValueNotHeld("the decimal " + copy + ", which an SQLite number cannot hold exactly");
    }
    AppendTargetReal(out, value, TDialect::Sqlite);
}

void AppendPostgresDecimal(std::string& out, std::string_view text) {
    if (IsNumberText(text)) {
        out.append(text);
    } else {
        // NaN and the infinities of numeric, and anything unforeseen, as a quoted text.
        AppendTargetText(out, text, TDialect::Postgres);
    }
}

void AppendDecimal(std::string& out, std::string_view text, TDialect dialect) {
    if (dialect == TDialect::Postgres) {
        AppendPostgresDecimal(out, text);
    } else {
        AppendSqliteDecimal(out, text);
    }
}

void AppendTwoDigits(std::string& out, int value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

// The ISO text of a date, a time or both from the field's own value (milliseconds).
void AppendIsoText(std::string& out, TFieldType type, TDateTimeValue value) {
    out.push_back('\'');
    if (type != TFieldType::ftTime) {
        const TCivilDate date = DecodeDate(value.days);
        if (date.year < 1 || date.year > 9999) {
            throw EValueNotHeld("a date outside the years 1 to 9999");
        }
        AppendTwoDigits(out, date.year / 100);
        AppendTwoDigits(out, date.year % 100);
        out.push_back('-');
        AppendTwoDigits(out, date.month);
        out.push_back('-');
        AppendTwoDigits(out, date.day);
        if (type == TFieldType::ftDateTime) out.push_back(' ');
    }
    if (type != TFieldType::ftDate) {
        const TTimeOfDay time = DecodeTime(value.msecs);
        AppendTwoDigits(out, time.hour);
        out.push_back(':');
        AppendTwoDigits(out, time.minute);
        out.push_back(':');
        AppendTwoDigits(out, time.second);
        if (time.msec != 0) {
            out.push_back('.');
            out.push_back(static_cast<char>('0' + time.msec / 100));
            AppendTwoDigits(out, time.msec % 100);
        }
    }
    out.push_back('\'');
}

}  // namespace

void AppendTargetFieldLiteral(std::string& out, const TField& field, TDialect dialect) {
    TFieldData data;
    if (!field.ReadExactData(data)) {
        out.append("NULL");
        return;
    }
    using enum TFieldType;
    const TFieldType type = field.DataType();
    if (!data.unheld.empty()) {
        // Only the engine's text holds the value: a decimal (or the integer of a float column) is
        // written from it, a date or a time as the text; nothing else is written from text.
        // An integer beyond the field's range (an unsigned 64-bit one) is written from its digits.
        const bool digits = type == ftFloat || type == ftCurrency || type == ftLargeint;
        if (type != ftBCD && type != ftDate && type != ftTime && type != ftDateTime &&
            !(digits && !data.exact.empty())) {
            throw EDatabaseError(std::string(data.unheld));
        }
    }
    switch (type) {
        case ftString:
        case ftMemo:
        case ftFixedChar:
        case ftWideString:
        case ftFmtMemo:
            AppendTargetText(out, data.bytes, dialect);
            return;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            if (data.exact.empty()) {
                AppendIntegerText(out, data.integer);
            } else {
                out.append(data.exact);
            }
            return;
        case ftFloat:
        case ftCurrency:
            // A stored integer is written as its digits, whatever a double makes of it.
            if (data.exact.empty()) {
                AppendTargetReal(out, data.real, dialect);
            } else {
                AppendDecimal(out, data.exact, dialect);
            }
            return;
        case ftBCD: {
            std::string units;
            std::string_view text = data.exact;
            if (text.empty()) {
                AppendBcdText(units, TBcdValue{data.integer}, ".");
                text = units;
            }
            AppendDecimal(out, text, dialect);
            return;
        }
        case ftBoolean:
            if (dialect == TDialect::Postgres) {
                out.append(field.Truth(data) ? "TRUE" : "FALSE");
            } else {
                out.push_back(field.Truth(data) ? '1' : '0');
            }
            return;
        case ftDate:
        case ftTime:
        case ftDateTime:
            if (data.exact.empty()) {
                AppendIsoText(out, type, data.dateTime);
            } else {
                AppendTargetText(out, data.exact, dialect);
            }
            return;
        default:
            if (IsBinaryType(type)) {
                AppendTargetBlob(out, data.bytes, dialect);
                return;
            }
            throw EInvalidOp(FormatMessage("Field: %s. Data type not suported", field.FieldName()));
    }
}

}  // namespace kestrow
