/*
 * Maps MariaDB client column metadata onto field types and sizes, and turns values given as
 * integers, MYSQL_TIME or protocol text into TFieldData. A value the field cannot hold is kept,
 * not thrown: the message that ThrowInvalidValue would raise is caught into the caller's
 * `scratch`, and `unheld` is set from it. For an unsigned number above the signed range, `exact`
 * and `unheld` are views into `scratch`, so `scratch` must outlive the data and stay untouched
 * while it is used. Plain-text integers and floats that do not parse are thrown instead.
 */
#include "sources/engine/mariadb/mariadb_types.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "generate/errors.h"
#include "sources/engine/value_text.h"

namespace kestrow {

namespace {

using enum TFieldType;

// Character count above which a text or binary column becomes a memo or blob.
constexpr int kMaxStringSize = 8192;
constexpr unsigned kBinaryCharset = 63;

unsigned CharacterWidth(const MYSQL_FIELD& field) {
    const MARIADB_CHARSET_INFO* charset = mariadb_get_charset_by_nr(field.charsetnr);
    // An unknown character set or one of width zero counts as one byte per character, so the
    // division in StringColumn never divides by zero.
    return charset != nullptr && charset->char_maxlen > 0 ? charset->char_maxlen : 1;
}

bool IsUnsigned(const MYSQL_FIELD& field) {
    return (field.flags & UNSIGNED_FLAG) != 0;
}

TColumnInfo StringColumn(const MYSQL_FIELD& field) {
    TColumnInfo column;
    const bool binary = field.charsetnr == kBinaryCharset;
    // field.length is in bytes: a utf8mb4 VARCHAR(100) reports 400, and dividing by the width 4
    // gives 100 characters.
    const unsigned long characters = field.length / (binary ? 1 : CharacterWidth(field));
    const bool blobType = field.type == MYSQL_TYPE_BLOB || field.type == MYSQL_TYPE_TINY_BLOB ||
                          field.type == MYSQL_TYPE_MEDIUM_BLOB ||
                          field.type == MYSQL_TYPE_LONG_BLOB;
    if (binary) {
        // Binary columns split into blob (any BLOB type or too long), fixed ftBytes
        // (MYSQL_TYPE_STRING, i.e. BINARY) and ftVarBytes.
        column.type = blobType || characters > kMaxStringSize ? ftBlob
                      : field.type == MYSQL_TYPE_STRING       ? ftBytes
                                                              : ftVarBytes;
    } else {
        column.type = blobType || characters > kMaxStringSize ? ftMemo : ftString;
    }
    // Memo and blob fields keep the default size.
    if (column.type != ftBlob && column.type != ftMemo) column.size = static_cast<int>(characters);
    return column;
}

bool ReadSigned(std::string_view text, std::int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12x", "" and out-of-range digits all fail.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool MariaDbIntegerColumn(const MYSQL_FIELD& field) {
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_YEAR:
            return true;
        default:
            return false;
    }
}

TColumnInfo MariaDbColumnType(const MYSQL_FIELD& field) {
    TColumnInfo column;
    column.name = std::string(field.name, field.name_length);
    switch (field.type) {
        case MYSQL_TYPE_TINY:
            // BOOLEAN is TINYINT(1), the only type shown one digit wide.
            column.type = field.length == 1 ? ftBoolean : ftSmallint;
            break;
        case MYSQL_TYPE_YEAR:
            column.type = ftSmallint;
            break;
        case MYSQL_TYPE_SHORT:
            column.type = IsUnsigned(field) ? ftWord : ftSmallint;
            break;
        case MYSQL_TYPE_INT24:
            column.type = ftInteger;
            break;
        case MYSQL_TYPE_LONG:
            // INT UNSIGNED goes up to 4294967295, beyond a 32-bit signed field, so it widens to
            // ftLargeint.
            column.type = IsUnsigned(field) ? ftLargeint : ftInteger;
            break;
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_BIT:
            // BIGINT is ftLargeint either way; unsigned values above the signed range go through
            // ReadMariaDbUnsigned.
            column.type = ftLargeint;
            break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            column.type = ftFloat;
            break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            column.type = ftBCD;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            column.type = ftDate;
            break;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            column.type = ftTime;
            break;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            column.type = ftDateTime;
            break;
        case MYSQL_TYPE_GEOMETRY:
            column.type = ftBlob;
            break;
        case MYSQL_TYPE_NULL:
            // A column of type NULL (for example from SELECT NULL) is read as a memo.
            column.type = ftMemo;
            break;
        default: {
            // Every remaining type, including texts, blobs, ENUM, SET and JSON, is sized by
            // StringColumn.
            TColumnInfo text = StringColumn(field);
            column.type = text.type;
            column.size = text.size;
            break;
        }
    }
    return column;
}

void ReadMariaDbInteger(std::int64_t value, bool isUnsigned, TFieldType type,
                        const std::string& fieldName, std::string& scratch, TFieldData& data) {
    if (isUnsigned) {
        // The bits are reinterpreted: -1 becomes 18446744073709551615, which lands beyond the
        // signed range.
        ReadMariaDbUnsigned(static_cast<std::uint64_t>(value), fieldName, scratch, data);
        return;
    }
    data.integer = value;
    // Only a boolean holding something other than 0 or 1 gets a message; `integer` keeps the
    // value, for example 2, either way.
    if (type != ftBoolean || value == 0 || value == 1) return;
    // A TINYINT(1) that holds another number is no truth value.
    try {
        ThrowInvalidValue(std::to_string(value), fieldName);
    } catch (const EDatabaseError& error) {
        scratch = error.Message();
    }
    data.unheld = scratch;
}

void ReadMariaDbUnsigned(std::uint64_t value, const std::string& fieldName, std::string& scratch,
                         TFieldData& data) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        data.integer = static_cast<std::int64_t>(value);
        return;
    }
    // The digits first, then the message: both stay in `scratch`.
    char digits[24];
    const std::string_view text(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    try {
        ThrowInvalidValue(text, fieldName);
    } catch (const EDatabaseError& error) {
        // For 18446744073709551615, `scratch` holds those 20 digits followed by the message, and
        // the two views below split it at position 20.
        scratch.assign(text);
        scratch += error.Message();
    }
    data.integer = 0;
    data.exact = std::string_view(scratch).substr(0, text.size());
    data.unheld = std::string_view(scratch).substr(text.size());
}

std::string MariaDbTimeText(const MYSQL_TIME& time, enum_field_types type, unsigned decimals) {
    // A zero date comes without a kind of its own: the column's type tells.
    const bool dateOnly = type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_NEWDATE;
    const bool timeOnly = type == MYSQL_TYPE_TIME || type == MYSQL_TYPE_TIME2;
    char text[48];
    int length = 0;
    // Writes `value` zero-padded to at least `digits` digits: put(7, 2) gives "07", put(123, 2)
    // gives "123".
    const auto put = [&](unsigned value, int digits) {
        char part[12];
        int count = 0;
        do {
            part[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || count < digits);
        while (count > 0) text[length++] = part[--count];
    };
    if (!timeOnly) {
        put(time.year, 4);
        text[length++] = '-';
        put(time.month, 2);
        text[length++] = '-';
        put(time.day, 2);
        if (dateOnly) return std::string(text, length);
        text[length++] = ' ';
    } else if (time.neg) {
        text[length++] = '-';
    }
    // A TIME value carries hours beyond a day in `day` as well as in `hour`.
    const unsigned hours = timeOnly ? time.day * 24 + time.hour : time.hour;
    put(hours, 2);
    text[length++] = ':';
    put(time.minute, 2);
    text[length++] = ':';
    put(time.second, 2);
    if (decimals > 0 && decimals <= 6) {
        text[length++] = '.';
        unsigned long fraction = time.second_part;
        // second_part is in microseconds, so digits beyond `decimals` are cut: 123456 with 3
        // decimals gives 123, printed ".123"; 50000 with 2 gives 5, printed ".05".
        for (unsigned i = decimals; i < 6; ++i) fraction /= 10;
        put(static_cast<unsigned>(fraction), static_cast<int>(decimals));
    }
    return std::string(text, length);
}

void ReadMariaDbExactText(std::string_view text, TFieldType type, const std::string& fieldName,
                          std::string& scratch, TFieldData& data) {
    bool valid = true;
    switch (type) {
        case ftBCD:
            // The decimal goes into data.integer in the units ParseDecimalUnits produces.
            valid = ParseDecimalUnits(text, data.integer);
            break;
        case ftDate:
            data.dateTime.msecs = 0;
            valid = ParseDatePart(text, data.dateTime.days);
            break;
        case ftTime:
            data.dateTime.days = 0;
            valid = ParseTimePart(text, data.dateTime.msecs);
            break;
        default:
            // Timestamps are "YYYY-MM-DD hh:mm:ss…": the date is the first 10 characters, a space
            // must follow, and the time is the rest.
            valid = text.size() > 11 && text[10] == ' ' &&
                    ParseDatePart(text.substr(0, 10), data.dateTime.days) &&
                    ParseTimePart(text.substr(11), data.dateTime.msecs);
            break;
    }
    if (!valid) {
        try {
            ThrowInvalidValue(text, fieldName);
        } catch (const EDatabaseError& error) {
            scratch = error.Message();
        }
        // A failed parse clears whatever was partly written before the message is set.
        data = TFieldData{};
        data.unheld = scratch;
    }
    // The text is kept as `exact` whether or not it parsed.
    data.exact = text;
}

void ReadMariaDbPlainText(std::string_view text, const MYSQL_FIELD& field, TFieldType type,
                          const std::string& fieldName, std::string& scratch, TFieldData& data) {
    if (field.type == MYSQL_TYPE_BIT) {
        std::uint64_t value = 0;
        // The text protocol gives a BIT value as raw big-endian bytes: 0x01 0x02 reads as 258.
        for (const char byte : text) value = value << 8 | static_cast<unsigned char>(byte);
        ReadMariaDbUnsigned(value, fieldName, scratch, data);
        return;
    }
    if (MariaDbIntegerColumn(field)) {
        // Only INT UNSIGNED and BIGINT UNSIGNED (both ftLargeint) need the unsigned parse; smaller
        // unsigned types fit a signed read.
        if (IsUnsigned(field) && type == ftLargeint) {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size()) ThrowInvalidValue(text, fieldName);
            ReadMariaDbUnsigned(value, fieldName, scratch, data);
            return;
        }
        std::int64_t value = 0;
        if (!ReadSigned(text, value)) ThrowInvalidValue(text, fieldName);
        // The value is already signed, so ReadMariaDbInteger is told it is not unsigned.
        ReadMariaDbInteger(value, false, type, fieldName, scratch, data);
        return;
    }
    switch (type) {
        case ftFloat: {
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), data.real);
            if (error != std::errc() || end != text.data() + text.size()) ThrowInvalidValue(text, fieldName);
            return;
        }
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime:
            ReadMariaDbExactText(text, type, fieldName, scratch, data);
            return;
        default:
            // Texts and bytes are kept as a view of the protocol's text.
            data.bytes = text;
            return;
    }
}

}  // namespace kestrow
