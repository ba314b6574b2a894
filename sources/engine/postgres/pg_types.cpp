/*
 * Converts values between the server's text format and the engine's field data, in both
 * directions. PgColumnType maps a result column's type OID and modifier to a field type.
 * ReadPgText parses one text cell of that type into TFieldData, using a caller's scratch string
 * for decoded bytea. PgParamText turns a bound value into the text and type OID that libpq sends
 * as a parameter. DecodeCopyField undoes the backslash escapes of COPY text rows. Writing uses the
 * same forms that reading accepts: ISO dates and times, hex bytea, and spelled-out float specials.
 */
#include "pg_types.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <variant>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "sources/engine/value_text.h"

namespace kestrow {

namespace {

using enum TFieldType;

// A char or varchar declared longer than this is read as a memo field rather than a sized string.
constexpr int kMaxStringSize = 8192;
constexpr int kVarHeaderSize = 4;  // counted in a character type's modifier besides the length
constexpr std::int32_t kMsecsPerDay = 86'400'000;

// Type OIDs as the server's catalogue fixes them.
enum : std::uint32_t {
    kBoolOid = 16,
    kByteaOid = 17,
    kInt8Oid = 20,
    kInt2Oid = 21,
    kInt4Oid = 23,
    kFloat4Oid = 700,
    kFloat8Oid = 701,
    kMoneyOid = 790,
    kBpcharOid = 1042,
    kVarcharOid = 1043,
    kDateOid = 1082,
    kTimeOid = 1083,
    kTimestampOid = 1114,
    kTimestampTzOid = 1184,
    kTimeTzOid = 1266,
    kNumericOid = 1700,
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for any character that is not a hex digit, and every caller tests for it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- Reading the server's texts

// `count` digits at `pos`.

// Dates are "YYYY-MM-DD" (ParseDatePart): the server writes BC dates with a suffix and years after
// 9999 with more digits, so neither gets through.

// A time of day with the UTC offset that timetz and timestamptz texts end with ("+02",
// "-03:30", "+00:09:21" for old local mean times) left off.
bool ParseTimeDroppingOffset(std::string_view text, std::int32_t& msecs) {
    // A time of day holds no sign of its own, so the first sign starts the offset:
    // "12:30:00-03:30" splits at "-".
    const std::size_t sign = text.find_first_of("+-");
    if (sign != std::string_view::npos) {
        const std::string_view offset = text.substr(sign + 1);
        // Lengths 2, 5 and 8 are "HH", "HH:MM" and "HH:MM:SS". The loop checks two digits every
        // three characters with a colon between them, so "03:30" reads digits at 0 and 3 and a
        // colon at 2.
        if (offset.size() != 2 && offset.size() != 5 && offset.size() != 8) return false;
        int part = 0;
        for (std::size_t pos = 0; pos < offset.size(); pos += 3) {
            if (!ReadDigits(offset, pos, 2, part)) return false;
            if (pos + 2 < offset.size() && offset[pos + 2] != ':') return false;
        }
        // The offset is checked but its value is dropped, so the time stays as the server wrote it
        // and is not shifted to UTC.
        text = text.substr(0, sign);
    }
    return ParseTimePart(text, msecs);
}

bool ParseDateTime(std::string_view text, TDateTimeValue& value) {
    // Position 10 must be the blank after "YYYY-MM-DD", and more than 11 characters ensures a
    // non-empty time follows.
    return text.size() > 11 && text[10] == ' ' && ParseDatePart(text.substr(0, 10), value.days) &&
           ParseTimeDroppingOffset(text.substr(11), value.msecs);
}

bool ReadInteger(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // The whole text must be consumed, so "12x" and " 12" fail. A number that fits in int64 still
    // fails when it falls outside [low, high].
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// float4 and float8: the server spells the special values out.
bool ReadFloat(std::string_view text, double& value) {
    if (text == "Infinity") {
        value = std::numeric_limits<double>::infinity();
    } else if (text == "-Infinity") {
        value = -std::numeric_limits<double>::infinity();
    } else if (text == "NaN") {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also accepts forms such as "inf" and "nan"; isfinite refuses those, so only
        // the server's own spellings above yield specials.
        return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
    }
    return true;
}

// money in the C locale ("$1,234.56", "-$1,234.56"), or a plain decimal number.
bool ReadMoney(std::string_view text, double& value) {
    // The copied sign, digits and point must fit in 48 characters; a longer amount is refused by
    // the length check in the loop.
    char digits[48];
    std::size_t length = 0;
    std::size_t pos = 0;
    // The minus is kept before the dollar sign is skipped, so "-$1,234.56" reaches from_chars as
    // "-1234.56".
    if (pos < text.size() && text[pos] == '-') digits[length++] = text[pos++];
    if (pos < text.size() && text[pos] == '$') ++pos;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == ',') continue;
        if ((!IsDigit(c) && c != '.') || length == sizeof digits) return false;
        digits[length++] = c;
    }
    const auto [end, error] = std::from_chars(digits, digits + length, value);
    // A text with no digits, such as "$" alone, leaves length 0 and fails here.
    return error == std::errc() && end == digits + length;
}

// Ten-thousandths of a decimal number text (sign, digits with an optional point, optional
// exponent), rounded half away from zero on the decimal digits themselves. NaN and the
// infinities have no digits and are refused.

// bytea_output 'hex': "\x" and two hex digits a byte.
bool ReadByteaHex(std::string_view text, std::string& scratch, std::string_view& bytes) {
    // The length must be even: "\x0aff" is six characters and two bytes.
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) return false;
    const std::size_t count = (text.size() - 2) / 2;
    // The bytes live in the caller's scratch string and `bytes` only views them, so the view lasts
    // until scratch next changes.
    scratch.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int high = HexValue(text[2 + 2 * i]);
        const int low = HexValue(text[3 + 2 * i]);
        if (high < 0 || low < 0) return false;
        scratch[i] = static_cast<char>(high << 4 | low);
    }
    bytes = std::string_view(scratch.data(), count);
    return true;
}

// ---- Parameter texts

[[noreturn]] void InvalidBindValue(TFieldType type) {
    throw EDatabaseError("Invalid value for a field of type " + std::string(FieldTypeName(type)));
}

std::uint32_t ParamOid(TFieldType type) {
    switch (type) {
        case ftSmallint:
            return kInt2Oid;
        case ftInteger:
        case ftWord:  // 0..65535 needs more than an int2
        case ftAutoInc:
            return kInt4Oid;
        case ftLargeint:
            return kInt8Oid;
        case ftBoolean:
            return kBoolOid;
        case ftFloat:
            return kFloat8Oid;
        case ftBCD:
            return kNumericOid;
        case ftDate:
            return kDateOid;
        case ftTime:
            return kTimeOid;
        case ftDateTime:
            return kTimestampOid;
        // An OID of 0 leaves the parameter's type for the server to infer from where the parameter
        // stands in the statement.
        default:
            // ftCurrency goes untyped too, so that a money column and a numeric one both take it.
            return IsBinaryType(type) ? kByteaOid : std::uint32_t{0};
    }
}

std::string IntegerText(std::int64_t value) {
    // 24 characters hold any int64 with its sign.
    char text[24];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The shortest text that reads back as `value`; money's input takes no exponent, so amounts are
// always written in fixed notation.
std::string RealText(double value, bool fixed) {
    // These are the spellings ReadFloat accepts back.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[400];  // the longest fixed form of a double has some 330 characters
    const auto result =
        fixed ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

char* PutDigits(char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + count;
}

// Exact: "12.5", "-0.0001", "7" without a point for whole amounts.
std::string BcdText(std::int64_t units) {
    // Negating through uint64 keeps INT64_MIN valid, since its magnitude does not fit in int64.
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    char text[32];
    char* end = text;
    if (units < 0) *end++ = '-';
    // units are ten-thousandths: 125000 writes "12" and leaves 5000; -1 writes "-0" and leaves 1.
    end = std::to_chars(end, text + sizeof text, magnitude / 10'000).ptr;
    auto decimals = static_cast<int>(magnitude % 10'000);
    if (decimals != 0) {
        *end++ = '.';
        int count = 4;
        // Trailing zeros are dropped, and the loop ends because decimals is not zero. 5000 becomes
        // 5 with one digit ("12.5"), while 1 keeps four digits ("-0.0001").
        for (; decimals % 10 == 0; --count) decimals /= 10;
        end = PutDigits(end, decimals, count);
    }
    return std::string(text, end);
}

// "YYYY-MM-DD", "HH:MM:SS[.mmm]" or both with a blank between.
std::string DateTimeText(TFieldType type, TDateTimeValue value) {
    char text[32];
    char* end = text;
    if (type != ftTime) {
        const TCivilDate date = DecodeDate(value.days);
        if (date.year < 1 || date.year > 9999) InvalidBindValue(type);  // BC needs a suffix
        end = PutDigits(end, date.year, 4);
        *end++ = '-';
        end = PutDigits(end, date.month, 2);
        *end++ = '-';
        end = PutDigits(end, date.day, 2);
        if (type == ftDate) return std::string(text, end);
        *end++ = ' ';
    }
    // Only times within one day are accepted, 0 to 86399999 milliseconds.
    if (value.msecs < 0 || value.msecs >= kMsecsPerDay) InvalidBindValue(type);
    const TTimeOfDay time = DecodeTime(value.msecs);
    end = PutDigits(end, time.hour, 2);
    *end++ = ':';
    end = PutDigits(end, time.minute, 2);
    *end++ = ':';
    end = PutDigits(end, time.second, 2);
    // Milliseconds appear only when non-zero and always as three digits: 5 ms gives ".005".
    if (time.msec != 0) {
        *end++ = '.';
        end = PutDigits(end, time.msec, 3);
    }
    return std::string(text, end);
}

std::string ByteaHexText(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The text holds "\x" followed by two lowercase hex digits per byte, the form ReadByteaHex
    // reads.
    std::string text(2 + 2 * bytes.size(), '\0');
    text[0] = '\\';
    text[1] = 'x';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 + 2 * i] = kHex[byte >> 4];
        text[3 + 2 * i] = kHex[byte & 0x0F];
    }
    return text;
}

}  // namespace

TColumnInfo PgColumnType(std::uint32_t typeOid, int typeModifier) {
    struct TMapped {
        std::uint32_t oid;
        TFieldType type;
    };
    static constexpr TMapped kMapped[] = {
        {kBoolOid, ftBoolean},       {kByteaOid, ftBlob},
        {kInt8Oid, ftLargeint},      {kInt2Oid, ftSmallint},
        {kInt4Oid, ftInteger},       {kFloat4Oid, ftFloat},
        {kFloat8Oid, ftFloat},       {kMoneyOid, ftCurrency},
        {kNumericOid, ftBCD},        {kDateOid, ftDate},
        {kTimeOid, ftTime},          {kTimeTzOid, ftTime},
        {kTimestampOid, ftDateTime}, {kTimestampTzOid, ftDateTime},
    };
    // Any OID not listed, such as text or json, is read as a memo field.
    TColumnInfo column;
    column.type = ftMemo;
    for (const TMapped& mapped : kMapped) {
        if (mapped.oid == typeOid) column.type = mapped.type;
    }
    // A modifier of -1 means no length.
    if ((typeOid == kBpcharOid || typeOid == kVarcharOid) && typeModifier > kVarHeaderSize &&
        typeModifier - kVarHeaderSize <= kMaxStringSize) {
        // varchar(10) carries modifier 14, giving size 10. A modifier of -1 (no declared length)
        // fails the first test and stays memo.
        column.type = ftString;
        column.size = typeModifier - kVarHeaderSize;
    }
    return column;
}

void ReadPgText(std::string_view text, TFieldType type, const std::string& fieldName,
                std::string& scratch, TFieldData& data) {
    bool valid = true;
    switch (type) {
        case ftSmallint:
            valid = ReadInteger(text, -32768, 32767, data.integer);
            break;
        case ftInteger:
        case ftAutoInc:
            valid = ReadInteger(text, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max(), data.integer);
            break;
        case ftWord:
            valid = ReadInteger(text, 0, 65535, data.integer);
            break;
        case ftLargeint:
            valid = ReadInteger(text, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), data.integer);
            break;
        case ftBoolean:
            // The server writes booleans as "t" and "f" in text format; anything else is invalid.
            valid = text == "t" || text == "f";
            data.integer = text == "t" ? 1 : 0;
            break;
        case ftFloat:
            valid = ReadFloat(text, data.real);
            break;
        case ftCurrency:
            valid = ReadMoney(text, data.real);
            break;
        case ftBCD:
            // data.integer holds ten-thousandths, the same scale BcdText writes.
            valid = ParseDecimalUnits(text, data.integer);
            break;
        case ftDate:
            // A date-only or time-only field zeroes the other half of the value.
            data.dateTime.msecs = 0;
            valid = ParseDatePart(text, data.dateTime.days);
            break;
        case ftTime:
            data.dateTime.days = 0;
            valid = ParseTimeDroppingOffset(text, data.dateTime.msecs);
            break;
        case ftDateTime:
            valid = ParseDateTime(text, data.dateTime);
            break;
        default:
            if (IsBinaryType(type)) {
                // Bytea is decoded into scratch. Other types view the server's text directly, so
                // data.bytes is valid only while that text lives.
                valid = ReadByteaHex(text, scratch, data.bytes);
            } else {
                data.bytes = text;
            }
            break;
    }
    if (!valid) ThrowInvalidValue(text, fieldName);
}

TPgParam PgParamText(TFieldType type, const TFieldValue& value) {
    TPgParam param;
    // A null keeps the type a value would have, so that the server sees the same statement.
    param.typeOid = ParamOid(type);
    if (IsNullValue(value)) {
        param.isNull = true;
        return param;
    }
    // Besides the integer types, booleans, floats, currency and BCD also take a whole number.
    const auto* integer = std::get_if<std::int64_t>(&value);
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            if (integer == nullptr) InvalidBindValue(type);
            param.text = IntegerText(*integer);
            break;
        case ftBoolean:
            if (const auto* truth = std::get_if<bool>(&value)) {
                param.text = *truth ? "t" : "f";
            } else if (integer != nullptr) {
                // Any non-zero integer binds as true.
                param.text = *integer != 0 ? "t" : "f";
            } else {
                InvalidBindValue(type);
            }
            break;
        case ftFloat:
        case ftCurrency:
            if (const auto* real = std::get_if<double>(&value)) {
                param.text = RealText(*real, type == ftCurrency);
            } else if (integer != nullptr) {
                param.text = IntegerText(*integer);
            } else {
                InvalidBindValue(type);
            }
            break;
        case ftBCD:
            if (const auto* bcd = std::get_if<TBcdValue>(&value)) {
                param.text = BcdText(bcd->units);
            } else if (integer != nullptr) {
                param.text = IntegerText(*integer);  // a whole number
            } else {
                InvalidBindValue(type);
            }
            break;
        case ftDate:
        case ftTime:
        case ftDateTime: {
            const auto* dateTime = std::get_if<TDateTimeValue>(&value);
            if (dateTime == nullptr) InvalidBindValue(type);
            param.text = DateTimeText(type, *dateTime);
            break;
        }
        default: {
            const auto* bytes = std::get_if<std::string>(&value);
            if (bytes == nullptr) InvalidBindValue(type);
            // Binary values go as hex text under the bytea OID. Anything else is sent byte for
            // byte, and TPgParams then refuses it if it holds a NUL.
            param.text = IsBinaryType(type) ? ByteaHexText(*bytes) : *bytes;
            break;
        }
    }
    return param;
}

bool DecodeCopyField(std::string_view field, std::string& decoded) {
    static constexpr char kEscapeLetters[] = "bfnrtv";
    static constexpr char kEscapedBytes[] = "\b\f\n\r\t\v";
    // In COPY text format, "\N" alone marks a null, which is reported by returning false.
    if (field == "\\N") return false;
    // Escapes only shorten the text, so the decoded bytes fit in the field's length.
    decoded.resize(field.size());
    char* out = decoded.data();
    const std::size_t size = field.size();
    for (std::size_t pos = 0; pos < size;) {
        char c = field[pos++];
        if (c == '\\' && pos < size) {  // a backslash that ends the field stays as it is
            c = field[pos++];
            // The c != 0 test keeps strchr from matching the terminating NUL of kEscapeLetters,
            // which would index past the table of escaped bytes.
            if (const char* letter = c != 0 ? std::strchr(kEscapeLetters, c) : nullptr) {
                c = kEscapedBytes[letter - kEscapeLetters];
            } else if (c == 'x' && pos < size && HexValue(field[pos]) >= 0) {
                // One or two hex digits; "\x" without one is a plain x.
                int byte = HexValue(field[pos++]);
                // The second hex digit is optional: "\x4" gives byte 4 and "\x41" gives 0x41.
                if (pos < size && HexValue(field[pos]) >= 0) {
                    byte = byte << 4 | HexValue(field[pos++]);
                }
                c = static_cast<char>(byte);
            } else if (c >= '0' && c <= '7') {  // one to three octal digits
                int byte = c - '0';
                // An escape takes at most three octal digits in all, so "\101" gives 65. "\777"
                // (511) is masked down to one byte.
                for (int i = 0; i < 2 && pos < size && field[pos] >= '0' && field[pos] <= '7';
                     ++i) {
                    byte = byte << 3 | (field[pos++] - '0');
                }
                c = static_cast<char>(byte & 0xFF);
            }  // any other character stands for itself
        }
        *out++ = c;
    }
    // Shrinks the result to the bytes actually written: "a\tb" is four characters but three bytes.
    decoded.resize(static_cast<std::size_t>(out - decoded.data()));
    return true;
}

}  // namespace kestrow
