/*
 * Converts values between SQLite's storage classes and the program's field types, in both
 * directions. ColumnTypeFromDeclared turns a column's declared type text into a field type and
 * string size, and ColumnTypeFromStorage does the same from a value's storage class alone.
 * ReadSqliteColumn reads one column of the current row into TFieldData for a requested type,
 * checking ranges and text forms and throwing an invalid-value error that names the field.
 * SqliteExactText gives the digits or text a numeric or date value holds. BindSqliteValue goes the
 * other way, and the ISO date and time helpers serve both directions.
 */
#include "sqlite_types.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <system_error>
#include <variant>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "sources/engine/value_text.h"

namespace kestrow {

namespace {

// Largest length a CHAR(n)-style declaration may give an ftString column; VARCHAR(9000), or a
// length of 0, makes the column ftMemo instead.
constexpr int kMaxStringSize = 8192;

// Only these four count as blanks; a form feed or vertical tab is an ordinary character here.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII-only and locale-free: bytes outside a–z, including every byte of a multibyte UTF-8
// character, pass unchanged.
char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Returns a narrower view of the same characters, so the result lives only as long as the viewed
// text.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Only `text` is folded, so `upper` must already be upper case: "tRuE" matches "TRUE", but nothing
// ever matches "True".
bool EqualsNoCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UpperChar(text[i]) != upper[i]) return false;
    }
    return true;
}

// ---- Declared types

// A declared type taken apart: "character  varying (20)" has the name "CHARACTER VARYING" and
// the one argument 20.
struct TDeclaredType {
    std::string upper;  // the whole text in upper case
    std::string name;   // before any "(", upper case, words joined by single blanks
    int argCount = 0;   // 1 or 2 when the parentheses hold one or two numbers, else 0
    // Only the first argCount entries count; a failed parse can leave a number in args[0] while
    // argCount stays 0.
    long args[2] = {0, 0};
};

// Reads the numbers between an opening parenthesis and the first ")", ignoring anything after it.
// "10, 2)" gives args 10 and 2 with count 2; a missing ")", an empty argument as in "10,)", a
// third argument, or a non-number returns false and leaves argCount at 0.
bool ParseArgs(std::string_view text, TDeclaredType& declared) {
    const std::size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    text = text.substr(0, close);
    int count = 0;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view arg = Trim(text.substr(0, comma));
        // count == 2 here means a third argument has begun, as in "(1,2,3)". Nine digits at most
        // keeps every value below 10^9, inside a long.
        if (count == 2 || arg.empty() || arg.size() > 9) return false;
        const auto [end, error] =
            std::from_chars(arg.data(), arg.data() + arg.size(), declared.args[count]);
        // from_chars would take "-5"; requiring a leading digit refuses any sign.
        if (error != std::errc() || end != arg.data() + arg.size() || !IsDigit(arg.front())) {
            return false;
        }
        ++count;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    declared.argCount = count;
    return true;
}

// The name is the trimmed text before "(", with each run of blanks cut to one, so "character
// varying (20)" gives "CHARACTER VARYING".
TDeclaredType SplitDeclared(std::string_view text) {
    TDeclaredType declared;
    for (const char c : text) declared.upper.push_back(UpperChar(c));
    const std::string_view upper = declared.upper;
    const std::size_t open = upper.find('(');
    for (const char c : Trim(upper.substr(0, open))) {
        // Trimming first means the name starts with a non-blank, so name.back() always has a
        // character by the time a blank arrives.
        if (!IsBlank(c)) {
            declared.name.push_back(c);
        } else if (declared.name.back() != ' ') {
            declared.name.push_back(' ');
        }
    }
    // Parentheses that do not hold one or two numbers leave argCount at 0.
    if (open != std::string_view::npos) ParseArgs(upper.substr(open + 1), declared);
    return declared;
}

// Exact names only: "TEXT", "VARCHAR2" or "CLOB" are not listed and end up ftMemo.
bool IsCharacterTypeName(std::string_view name) {
    for (const std::string_view known :
         {"CHAR", "VARCHAR", "CHARACTER", "NCHAR", "NVARCHAR", "CHARACTER VARYING",
          "VARYING CHARACTER", "NATIVE CHARACTER"}) {
        if (name == known) return true;
    }
    return false;
}

// ---- Reading values

[[noreturn]] void InvalidValue(sqlite3_value* stored, const std::string& fieldName) {
    // The bytes are taken after the text conversion, so the length is that of the text form, which
    // is what the error message quotes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
    ThrowInvalidValue(std::string_view(text != nullptr ? text : "",
                                       static_cast<std::size_t>(sqlite3_value_bytes(stored))),
                      fieldName);
}

// A view into the engine's own copy of the text, good while the row stays current; a NULL text
// pointer gives an empty view.
std::string_view ValueText(sqlite3_value* stored) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(stored))};
}

// A zero-length blob comes back as a null pointer, which becomes an empty view.
std::string_view ValueBlob(sqlite3_value* stored) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(stored));
    if (bytes == nullptr) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(stored))};
}

// from_chars takes a minus but no plus: drops a plus that is not followed by another sign.
bool DropPlus(std::string_view& text) {
    if (text.empty() || text.front() != '+') return true;
    text.remove_prefix(1);
    return text.empty() || text.front() != '-';
}

// An optional sign and digits, nothing else.
bool ParseIntegerText(std::string_view text, std::int64_t& value) {
    if (!DropPlus(text)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A finite number in full; no blanks.
bool ParseRealText(std::string_view text, double& value) {
    if (!DropPlus(text)) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Converts by storage class, then checks the [low, high] range. For a smallint, FLOAT 3.0 gives 3,
// 3.5 fails, and TEXT "40000" parses but fails the range; BLOB storage always fails.
bool ReadInteger(sqlite3_value* stored, int storage, std::int64_t low, std::int64_t high,
                 std::int64_t& value) {
    switch (storage) {
        case SQLITE_INTEGER:
            value = sqlite3_value_int64(stored);
            break;
        case SQLITE_FLOAT: {
            const double real = sqlite3_value_double(stored);
            // Whole and inside the int64 range (2^63 itself is outside).
            if (!(real >= -0x1p63 && real < 0x1p63) || real != std::trunc(real)) return false;
            value = static_cast<std::int64_t>(real);
            break;
        }
        case SQLITE_TEXT:
            if (!ParseIntegerText(ValueText(stored), value)) return false;
            break;
        default:
            return false;
    }
    return value >= low && value <= high;
}

// Reads a double, refusing values the double cannot carry exactly, whatever the field type: float
// and currency share this path.
bool ReadReal(sqlite3_value* stored, int storage, double& value) {
    switch (storage) {
        case SQLITE_INTEGER: {
            // Only an integer that the double holds exactly (2^63 itself is outside).
            const std::int64_t integer = sqlite3_value_int64(stored);
            value = static_cast<double>(integer);
            // INT64_MAX converts to exactly 2^63, whose cast back would be undefined, so the first
            // test short-circuits it. 9007199254740993 (2^53 + 1) converts to ...992, the round
            // trip differs, and the read fails.
            return value < 0x1p63 && static_cast<std::int64_t>(value) == integer;
        }
        case SQLITE_FLOAT:
            // A stored double is taken as it is, with no finiteness test, unlike a text.
            value = sqlite3_value_double(stored);
            return true;
        case SQLITE_TEXT:
            return ParseRealText(ValueText(stored), value);
        default:
            return false;
    }
}

// units holds the value times 10,000 (four decimals): integer 12 gives 120000, and a product past
// int64 fails through the overflow check.
bool ReadBcd(sqlite3_value* stored, int storage, std::int64_t& units) {
    switch (storage) {
        case SQLITE_INTEGER:
            return !__builtin_mul_overflow(sqlite3_value_int64(stored), 10'000, &units);
        case SQLITE_FLOAT: {
            // The shortest text that reads back as the double is the decimal the value was
            // written as; rounding that text avoids the binary error of multiplying.
            const double real = sqlite3_value_double(stored);
            if (!std::isfinite(real)) return false;
            char text[32];
            // A double is at most about 24 characters in this shortest form, well inside 32. 0.1
            // becomes "0.1" and so 1000 units, whatever binary error 0.1 carries.
            const auto result = std::to_chars(text, text + sizeof text, real);
            return ParseDecimalUnits(std::string_view(text, result.ptr - text), units);
        }
        case SQLITE_TEXT:
            return ParseDecimalUnits(ValueText(stored), units);
        default:
            return false;
    }
}

// Integer storage must be 0 or 1, so 2 fails; a stored 1.0 fails too, since only INTEGER and TEXT
// storage are read.
bool ReadBoolean(sqlite3_value* stored, int storage, std::int64_t& value) {
    if (storage == SQLITE_INTEGER) {
        value = sqlite3_value_int64(stored);
        return value == 0 || value == 1;
    }
    if (storage != SQLITE_TEXT) return false;
    const std::string_view text = ValueText(stored);
    // The letter forms ignore case, but "1" and "0" must match exactly: " 1" or "01" is refused.
    if (EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "T") || text == "1") {
        value = 1;
    } else if (EqualsNoCase(text, "FALSE") || EqualsNoCase(text, "F") || text == "0") {
        value = 0;
    } else {
        return false;
    }
    return true;
}

// Two digits at `text`, or -1.
int TwoDigits(const char* text) {
    const unsigned tens = static_cast<unsigned char>(text[0]) - '0';
    const unsigned units = static_cast<unsigned char>(text[1]) - '0';
    return tens < 10 && units < 10 ? static_cast<int>(tens * 10 + units) : -1;
}

// "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS" (blank or T), the forms SQLite's date functions write,
// read straight into calendar parts: true with `data` filled for an existing date and time in one
// of them. Anything else (other forms, fractions of a second, dates that do not exist) is left to
// the general parse. A date field takes a time of midnight only.
bool ReadIsoDateTimeParts(std::string_view text, TFieldType type, TFieldData& data) {
    // The length test (10 or 19) is what makes every index read below, up to p[18], fall inside
    // the text.
    if (type == TFieldType::ftTime || (text.size() != 10 && text.size() != 19)) return false;
    const char* const p = text.data();
    const int century = TwoDigits(p), yearOfCentury = TwoDigits(p + 2);
    const int month = TwoDigits(p + 5), day = TwoDigits(p + 8);
    if (p[4] != '-' || p[7] != '-' || century < 0 || yearOfCentury < 0 ||
        !TryEncodeDate(century * 100 + yearOfCentury, month, day, data.dateTime.days)) {
        return false;
    }
    TTimeOfDay time;
    if (text.size() == 19) {
        time.hour = TwoDigits(p + 11);
        time.minute = TwoDigits(p + 14);
        time.second = TwoDigits(p + 17);
        // Hours 0–23 and minutes and seconds 0–59; a leap second such as :60 falls to the general
        // parse.
        if ((p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':' || time.hour < 0 ||
            time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
            time.second > 59) {
            return false;
        }
    }
    // Milliseconds since midnight: 13:05:09 gives ((13 × 60 + 5) × 60 + 9) × 1000 = 47,109,000. A
    // 10-character text leaves time at its defaults and so at midnight.
    data.dateTime.msecs = ((time.hour * 60 + time.minute) * 60 + time.second) * 1000;
    if (type == TFieldType::ftDate && data.dateTime.msecs != 0) return false;
    // Keeping the calendar parts spares readers from decoding the day count again.
    data.parts.date = {century * 100 + yearOfCentury, month, day};
    data.parts.time = time;
    data.hasParts = true;
    return true;
}

// Only TEXT storage is read: numbers stored in a date column are refused. hasParts is cleared
// first so parts from an earlier row never stand beside a value from the general parse.
bool ReadDateTime(sqlite3_value* stored, int storage, TFieldType type, TFieldData& data) {
    if (storage != SQLITE_TEXT) return false;
    const std::string_view text = ValueText(stored);
    data.hasParts = false;
    if (ReadIsoDateTimeParts(text, type, data)) return true;
    TDateTimeValue& value = data.dateTime;
    switch (type) {
        case TFieldType::ftDate:
            // A date and time is taken only when dropping the time loses nothing.
            return ParseIsoDate(text, value) || (ParseIsoDateTime(text, value) && value.msecs == 0);
        case TFieldType::ftTime:
            return ParseIsoTime(text, value);
        default:
            // A date and time field takes a bare date as midnight of that day.
            return ParseIsoDateTime(text, value) || ParseIsoDate(text, value);
    }
}

// ---- Binding values

void CheckBind(int result) {
    if (result != SQLITE_OK) throw EDatabaseError(sqlite3_errstr(result));
}

// Thrown when the value's variant holds a kind the field type does not take, such as a string for
// an integer field.
[[noreturn]] void InvalidBindValue(TFieldType type) {
    throw EDatabaseError("Invalid value for a field of type " + std::string(FieldTypeName(type)));
}

// The value of a four-decimal count as the double nearest to its decimal text.
double BcdToDouble(TBcdValue value) {
    // Negating in unsigned arithmetic keeps the lowest int64 from overflowing.
    const std::uint64_t magnitude = value.units < 0 ? 0 - static_cast<std::uint64_t>(value.units)
                                                    : static_cast<std::uint64_t>(value.units);
    char text[32];
    char* end = text;
    if (value.units < 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, magnitude / 10'000).ptr;
    *end++ = '.';
    auto decimals = static_cast<unsigned>(magnitude % 10'000);
    // Fills the four decimals right to left with zero padding: 50 units give "0.0050".
    for (int i = 3; i >= 0; --i) {
        end[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    end += 4;
    double result = 0;
    std::from_chars(text, end, result);
    return result;
}

}  // namespace

// Checks run in order and the first match wins, much like SQLite's affinity rules: "TINYINT" and
// "INT2" are tested before the "INT" substring, and the substring tests look at the whole
// upper-cased text, so "POINT" and "INTERVAL" become ftLargeint. Blank text gives ftUnknown;
// anything unmatched, such as "TEXT", gives ftMemo.
TColumnType ColumnTypeFromDeclared(std::string_view declared) {
    using enum TFieldType;
    if (Trim(declared).empty()) return {ftUnknown, 0};
    const TDeclaredType parts = SplitDeclared(declared);
    const std::string_view name = parts.name;
    const std::string_view upper = parts.upper;
    const auto contains = [&](std::string_view part) {
        return upper.find(part) != std::string_view::npos;
    };

    if (name == "BOOL" || name == "BOOLEAN") return {ftBoolean, 0};
    if (name == "SMALLINT" || name == "INT2" || name == "TINYINT") return {ftSmallint, 0};
    if (contains("INT")) return {ftLargeint, 0};
    if (contains("REAL") || contains("FLOA") || contains("DOUB")) return {ftFloat, 0};
    if (name == "MONEY" || name == "CURRENCY") return {ftCurrency, 0};
    // NUMERIC(p) counts as NUMERIC(p,0); parentheses without numbers as none at all.
    if (name == "NUMERIC" || name == "DECIMAL") return {parts.argCount > 0 ? ftBCD : ftFloat, 0};

    // "TIMESTAMP WITH TIME ZONE" and the like go by their first word.
    const std::string_view firstWord = name.substr(0, name.find(' '));
    if (firstWord == "DATE") return {ftDate, 0};
    if (firstWord == "TIME") return {ftTime, 0};
    if (firstWord == "DATETIME" || firstWord == "TIMESTAMP") return {ftDateTime, 0};

    if (IsCharacterTypeName(name) && parts.argCount == 1 && parts.args[0] >= 1 &&
        parts.args[0] <= kMaxStringSize) {
        // "CHARACTER VARYING(20)" gives ftString of size 20; VARCHAR with no length, or one
        // outside 1–8192, is ftMemo.
        return {ftString, static_cast<int>(parts.args[0])};
    }
    if (name == "BLOB") return {ftBlob, 0};
    return {ftMemo, 0};
}

// TEXT and every other class map to ftMemo; NULL has no class of its own here.
TFieldType ColumnTypeFromStorage(int storageClass) {
    switch (storageClass) {
        case SQLITE_INTEGER:
            return TFieldType::ftLargeint;
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftMemo;
    }
}

bool ParseIsoDate(std::string_view text, TDateTimeValue& value) {
    std::int32_t days = 0;
    if (!ParseDatePart(text, days)) return false;
    value = {days, 0};
    return true;
}

bool ParseIsoDateTime(std::string_view text, TDateTimeValue& value) {
    std::int32_t days = 0, msecs = 0;
    // The date part is the first 10 characters, a blank or T follows, and everything after that is
    // the time.
    if (text.size() < 11 || (text[10] != ' ' && text[10] != 'T') ||
        !ParseDatePart(text.substr(0, 10), days) || !ParseTimePart(text.substr(11), msecs)) {
        return false;
    }
    value = {days, msecs};
    return true;
}

bool ParseIsoTime(std::string_view text, TDateTimeValue& value) {
    std::int32_t msecs = 0;
    if (!ParseTimePart(text, msecs)) return false;
    value = {0, msecs};
    return true;
}

// Time-only fields give "HH:MM:SS", date fields "YYYY-MM-DD", and others both with a blank
// between; ".mmm" is added only for a nonzero millisecond.
std::string IsoText(TFieldType type, TDateTimeValue value) {
    char text[48];
    int length = 0;
    if (type != TFieldType::ftTime) {
        const TCivilDate date = DecodeDate(value.days);
        length =
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
        if (type == TFieldType::ftDate) return std::string(text, length);
        text[length++] = ' ';
    }
    const TTimeOfDay time = DecodeTime(value.msecs);
    length += std::snprintf(text + length, sizeof text - length, "%02d:%02d:%02d", time.hour,
                            time.minute, time.second);
    if (time.msec != 0) {
        length += std::snprintf(text + length, sizeof text - length, ".%03d", time.msec);
    }
    return std::string(text, length);
}

// Returns false for SQL NULL without touching `data`; otherwise fills the member that matches
// `type` and returns true, or throws through InvalidValue when the stored value does not fit that
// type.
bool ReadSqliteColumn(sqlite3_stmt* statement, int column, TFieldType type,
                      const std::string& fieldName, TFieldData& data) {
    using enum TFieldType;
    // One look-up of the column; the value interface does the rest without locking the
    // connection again. The value is unprotected, which is safe as long as only the thread
    // stepping the statement reads it, as here.
    sqlite3_value* const stored = sqlite3_column_value(statement, column);
    const int storage = sqlite3_value_type(stored);
    if (storage == SQLITE_NULL) return false;
    bool valid = true;
    switch (type) {
        case ftSmallint:
            valid = ReadInteger(stored, storage, -32768, 32767, data.integer);
            break;
        case ftInteger:
        case ftAutoInc:
            valid = ReadInteger(stored, storage, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max(), data.integer);
            break;
        case ftWord:
            valid = ReadInteger(stored, storage, 0, 65535, data.integer);
            break;
        case ftLargeint:
            valid = ReadInteger(stored, storage, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), data.integer);
            break;
        case ftFloat:
        case ftCurrency:
            valid = ReadReal(stored, storage, data.real);
            break;
        case ftBCD:
            valid = ReadBcd(stored, storage, data.integer);
            break;
        case ftBoolean:
            valid = ReadBoolean(stored, storage, data.integer);
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            valid = ReadDateTime(stored, storage, type, data);
            break;
        default:
            // Strings, memos and blobs keep the bytes as stored; a blob in a text column stays raw
            // bytes, and an integer in a memo column becomes its text form. `data.bytes` points
            // into the engine's memory for the current row only.
            data.bytes = IsBinaryType(type) || storage == SQLITE_BLOB ? ValueBlob(stored)
                                                                      : ValueText(stored);
            break;
    }
    if (!valid) InvalidValue(stored, fieldName);
    return true;
}

// Gives the exact text of a numeric or date value so the caller need not go through a double. The
// result views either the stored text or `scratch`, so it lasts only while both stay unchanged;
// other types, NULL and blobs give an empty view.
std::string_view SqliteExactText(sqlite3_stmt* statement, int column, TFieldType type,
                                 std::string& scratch) {
    using enum TFieldType;
    const bool real = type == ftFloat || type == ftCurrency;
    if (!real && type != ftBCD && type != ftDate && type != ftTime && type != ftDateTime) return {};
    sqlite3_value* const stored = sqlite3_column_value(statement, column);
    const int storage = sqlite3_value_type(stored);
    // A real column gives the digits of a stored integer, which a double may not hold.
    if (real && storage != SQLITE_INTEGER) return {};
    char buffer[32];
    switch (storage) {
        case SQLITE_TEXT:
            return ValueText(stored);
        case SQLITE_INTEGER:
            scratch.assign(buffer,
                           std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(stored))
                               .ptr);
            return scratch;
        // Reached only for BCD and date fields, because real fields returned earlier: the shortest
        // text that reads back as the stored double.
        case SQLITE_FLOAT:
            scratch.assign(buffer,
                           std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_double(stored))
                               .ptr);
            return scratch;
        default:
            return {};
    }
}

void BindSqliteValue(sqlite3_stmt* statement, int index, TFieldType type,
                     const TFieldValue& value) {
    using enum TFieldType;
    // A null value binds SQL NULL whatever the field type.
    if (IsNullValue(value)) {
        CheckBind(sqlite3_bind_null(statement, index));
        return;
    }
    const auto* integer = std::get_if<std::int64_t>(&value);
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            // Integer field types bind the int64 as given, with no check against the field's
            // narrower range.
            if (integer == nullptr) InvalidBindValue(type);
            CheckBind(sqlite3_bind_int64(statement, index, *integer));
            return;
        case ftBoolean:
            if (const auto* truth = std::get_if<bool>(&value)) {
                CheckBind(sqlite3_bind_int(statement, index, *truth ? 1 : 0));
            } else if (integer != nullptr) {
                CheckBind(sqlite3_bind_int(statement, index, *integer != 0 ? 1 : 0));
            } else {
                InvalidBindValue(type);
            }
            return;
        case ftFloat:
        case ftCurrency:
            if (const auto* real = std::get_if<double>(&value)) {
                CheckBind(sqlite3_bind_double(statement, index, *real));
            } else if (integer != nullptr) {
                CheckBind(sqlite3_bind_double(statement, index, static_cast<double>(*integer)));
            } else {
                InvalidBindValue(type);
            }
            return;
        case ftBCD:
            if (const auto* bcd = std::get_if<TBcdValue>(&value)) {
                // Whole amounts bind as integers: 1230000 units bind 123, while 1234567 units bind
                // the double 123.4567.
                CheckBind(bcd->units % 10'000 == 0
                              ? sqlite3_bind_int64(statement, index, bcd->units / 10'000)
                              : sqlite3_bind_double(statement, index, BcdToDouble(*bcd)));
            } else if (integer != nullptr) {
                // A plain integer given for a BCD field is a whole amount, not a count of units.
                CheckBind(sqlite3_bind_int64(statement, index, *integer));  // a whole number
            } else {
                InvalidBindValue(type);
            }
            return;
        case ftDate:
        case ftTime:
        case ftDateTime: {
            const auto* dateTime = std::get_if<TDateTimeValue>(&value);
            if (dateTime == nullptr) InvalidBindValue(type);
            const std::string text = IsoText(type, *dateTime);
            // SQLITE_TRANSIENT makes the engine copy the text, since `text` is destroyed when this
            // function returns.
            CheckBind(sqlite3_bind_text64(statement, index, text.data(), text.size(),
                                          SQLITE_TRANSIENT, SQLITE_UTF8));
            return;
        }
        default: {
            const auto* bytes = std::get_if<std::string>(&value);
            if (bytes == nullptr) InvalidBindValue(type);
            // Binary field types bind a blob, all others UTF-8 text, and the engine copies either
            // one.
            CheckBind(IsBinaryType(type)
                          ? sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(),
                                                SQLITE_TRANSIENT)
                          : sqlite3_bind_text64(statement, index, bytes->data(), bytes->size(),
                                                SQLITE_TRANSIENT, SQLITE_UTF8));
            return;
        }
    }
}

}  // namespace kestrow
