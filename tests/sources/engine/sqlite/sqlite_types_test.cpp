/*
 * Tests the SQLite type layer: how a declared column type or a storage class picks a field type,
 * how ISO date and time texts are parsed and written, how a column value is read into field data
 * with its range and form checked, and how a field value is bound. The mapping and ISO tests call
 * the functions directly. The SqliteTest fixture opens a fresh in-memory database for each test
 * and wraps the C API in Prepare and Exec. ReadText steps a statement to its first row and renders
 * the read through DataText, so each expectation is one string: "!" for a thrown EDatabaseError
 * and "<null>" for no value.
 */
#include "sources/engine/sqlite/sqlite_types.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generate/datetime_text.h"
#include "generate/errors.h"
#include "generate/field_convert.h"
#include "generate/number_text.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using enum TFieldType;

// ---- Declared types and storage classes

TEST(ColumnTypeFromDeclared, MapsEachDeclaredTypeByTheFirstMatchingRule) {
    // size defaults to 0, so only the character cases state one; every other case also checks that
    // the mapped column carries size 0.
    struct TCase {
        std::string_view declared;
        TFieldType type;
        int size = 0;
    };
    // The order shows which rule wins: "FLOATING POINT" contains INT and so becomes ftLargeint
    // before FLOA is tried. A character size above 8192, a size of 0, a negative or unclosed size,
    // or no size at all falls to ftMemo.
    const TCase cases[] = {
        {"", ftUnknown},
        {" \t", ftUnknown},
        {"BOOL", ftBoolean},
        {"boolean", ftBoolean},
        {"BOOLEAN(1)", ftBoolean},
        {"SMALLINT", ftSmallint},
        {"int2", ftSmallint},
        {"TINYINT(1)", ftSmallint},
        {"SMALLINT UNSIGNED", ftLargeint},  // not the bare name: only "contains INT" applies
        {"INTEGER", ftLargeint},
        {"INT", ftLargeint},
        {"BIGINT", ftLargeint},
        {"UNSIGNED BIG INT", ftLargeint},
        {"INT4", ftLargeint},
        {"POINT", ftLargeint},           // contains INT, as SQLite's own affinity rule has it
        {"FLOATING POINT", ftLargeint},  // INT is tried before FLOA
        {"REAL", ftFloat},
        {"FLOAT", ftFloat},
        {"double precision", ftFloat},
        {"MONEY", ftCurrency},
        {"currency", ftCurrency},
        {"NUMERIC(12,4)", ftBCD},
        {"decimal ( 10 , 2 )", ftBCD},
        {"NUMERIC(5)", ftBCD},  // no scale: scale 0
        {"NUMERIC", ftFloat},
        {"DECIMAL", ftFloat},
        {"NUMERIC()", ftFloat},
        {"NUMERIC(p,s)", ftFloat},
        {"DATE", ftDate},
        {"TIME", ftTime},
        {"TIME(3)", ftTime},
        {"time with time zone", ftTime},
        {"DATETIME", ftDateTime},
        {"TIMESTAMP(6)", ftDateTime},
        {"TIMESTAMP WITH TIME ZONE", ftDateTime},
        {"DATETIME2", ftMemo},
        {"CHAR(1)", ftString, 1},
        {"varchar ( 20 )", ftString, 20},
        {"CHARACTER(8192)", ftString, 8192},
        {"NCHAR(5)", ftString, 5},
        {"NVARCHAR(100)", ftString, 100},
        {"CHARACTER VARYING(30)", ftString, 30},
        {"character  varying (30)", ftString, 30},
        {"VARYING CHARACTER(255)", ftString, 255},
        {"NATIVE CHARACTER(70)", ftString, 70},
        {"VARCHAR(8193)", ftMemo},
        {"VARCHAR(0)", ftMemo},
        {"VARCHAR", ftMemo},
        {"VARCHAR(-1)", ftMemo},
        {"VARCHAR(10", ftMemo},
        {"TEXT", ftMemo},
        {"CLOB", ftMemo},
        {"JSON", ftMemo},
        {"UUID", ftMemo},
        {"BLOB", ftBlob},
        {"blob", ftBlob},
        {"LONGBLOB", ftMemo},  // only the name BLOB itself
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.declared);
        const TColumnType column = ColumnTypeFromDeclared(c.declared);
        // Comparing the names rather than the enum values makes a mismatch print readable type
        // names.
        EXPECT_EQ(FieldTypeName(column.type), FieldTypeName(c.type));
        EXPECT_EQ(column.size, c.size);
    }
}

// A NULL storage class maps to ftMemo, the same as text, since it says nothing about the column.
TEST(ColumnTypeFromStorage, MapsStorageClasses) {
    EXPECT_EQ(ColumnTypeFromStorage(SQLITE_INTEGER), ftLargeint);
    EXPECT_EQ(ColumnTypeFromStorage(SQLITE_FLOAT), ftFloat);
    EXPECT_EQ(ColumnTypeFromStorage(SQLITE_TEXT), ftMemo);
    EXPECT_EQ(ColumnTypeFromStorage(SQLITE_BLOB), ftBlob);
    EXPECT_EQ(ColumnTypeFromStorage(SQLITE_NULL), ftMemo);
}

// ---- ISO texts

TEST(IsoParse, AcceptsOnlyExistingDatesAndTimesInTheIsoForms) {
    using TParse = bool (*)(std::string_view, TDateTimeValue&);
    // A function pointer per case lets one table drive all three parsers; an empty expected means
    // the parse must return false.
    struct TCase {
        TParse parse;
        std::string_view text;
        std::optional<TDateTimeValue> expected;
    };
    // 2024-02-29 exists and 2023-02-29 does not; the 1899-12-30 case shows that this date is day
    // 0.
    const std::int32_t leapDay = EncodeDate(2024, 2, 29);
    const TCase cases[] = {
        {ParseIsoDate, "2024-02-29", TDateTimeValue{leapDay, 0}},
        {ParseIsoDate, "1899-12-30", TDateTimeValue{0, 0}},
        {ParseIsoDate, "0001-01-01", TDateTimeValue{EncodeDate(1, 1, 1), 0}},
        {ParseIsoDate, "2023-02-29", std::nullopt},
        {ParseIsoDate, "2024-02-30", std::nullopt},
        {ParseIsoDate, "2024-13-01", std::nullopt},
        {ParseIsoDate, "0000-01-01", std::nullopt},
        {ParseIsoDate, "2024-2-29", std::nullopt},
        {ParseIsoDate, "24-02-29", std::nullopt},
        {ParseIsoDate, "2024/02/29", std::nullopt},
        {ParseIsoDate, " 2024-02-29", std::nullopt},
        {ParseIsoDate, "2024-02-29 00:00", std::nullopt},
        {ParseIsoTime, "14:05", TDateTimeValue{0, EncodeTime(14, 5, 0)}},
        {ParseIsoTime, "14:05:09", TDateTimeValue{0, EncodeTime(14, 5, 9)}},
        {ParseIsoTime, "14:05:09.5", TDateTimeValue{0, EncodeTime(14, 5, 9, 500)}},
        {ParseIsoTime, "14:05:09.05", TDateTimeValue{0, EncodeTime(14, 5, 9, 50)}},
        // Digits beyond the milliseconds are dropped, not rounded.
        {ParseIsoTime, "23:59:59.999999999", TDateTimeValue{0, EncodeTime(23, 59, 59, 999)}},
        {ParseIsoTime, "14:05:09.1234567890", std::nullopt},
        {ParseIsoTime, "14:05:09.", std::nullopt},
        {ParseIsoTime, "14:05:09.12a", std::nullopt},
        {ParseIsoTime, "14:05:9", std::nullopt},
        {ParseIsoTime, "4:05", std::nullopt},
        {ParseIsoTime, "24:00", std::nullopt},
        {ParseIsoTime, "23:60", std::nullopt},
        {ParseIsoTime, "23:59:60", std::nullopt},
        {ParseIsoTime, "14:05:09Z", std::nullopt},
        {ParseIsoDateTime, "2024-02-29 14:05:09", TDateTimeValue{leapDay, EncodeTime(14, 5, 9)}},
        {ParseIsoDateTime, "2024-02-29T14:05", TDateTimeValue{leapDay, EncodeTime(14, 5, 0)}},
        {ParseIsoDateTime, "2024-02-29 14:05:09.007",
         TDateTimeValue{leapDay, EncodeTime(14, 5, 9, 7)}},
        {ParseIsoDateTime, "2024-02-29", std::nullopt},  // the time is not optional here
        {ParseIsoDateTime, "2024-02-29 ", std::nullopt},
        {ParseIsoDateTime, "2024-02-29  14:05", std::nullopt},
        {ParseIsoDateTime, "2024-02-29x14:05", std::nullopt},
        {ParseIsoDateTime, "2024-02-30 10:00", std::nullopt},
        {ParseIsoDateTime, "2024-02-29 10:00:00+02:00", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from {-1, -1} means a successful parse only matches its expected value if it
        // writes both the days and the milliseconds.
        TDateTimeValue value{-1, -1};
        EXPECT_EQ(c.parse(c.text, value), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(value, *c.expected);
        }
    }
}

TEST(IsoText, WritesTheFormsSqliteKeeps) {
    // 1970-03-05 14:05:09 with no milliseconds writes no fraction; the copy with 7 ms added writes
    // ".007", padded to three digits.
    const TDateTimeValue value{EncodeDate(1970, 3, 5), EncodeTime(14, 5, 9)};
    const TDateTimeValue withMsecs{value.days, value.msecs + 7};
    EXPECT_EQ(IsoText(ftDate, value), "1970-03-05");
    EXPECT_EQ(IsoText(ftTime, value), "14:05:09");
    EXPECT_EQ(IsoText(ftDateTime, value), "1970-03-05 14:05:09");
    EXPECT_EQ(IsoText(ftTime, withMsecs), "14:05:09.007");
    EXPECT_EQ(IsoText(ftDateTime, withMsecs), "1970-03-05 14:05:09.007");
    // Year 1 is padded to four digits, the same form ParseIsoDate accepts.
    EXPECT_EQ(IsoText(ftDateTime, {EncodeDate(1, 1, 1), 0}), "0001-01-01 00:00:00");
}

// ---- Reading and binding through a real database

struct TCloseDatabase {
    // Deleters let unique_ptr close the database and finalize statements on every path out of a
    // test, early returns from failed assertions included.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct TFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

// What a read gives, as text: "<null>" for NULL, "!" for an EDatabaseError.
std::string DataText(TFieldType type, const TFieldData& data) {
    // Every integer-like type, boolean included, prints data.integer. BCD prints the scaled
    // integer in data.integer as a decimal with "." as the separator. Float and currency print the
    // shortest round-trip form, so 1.5 gives "1.5" and 3 gives "3". Any other type returns its
    // bytes.
    std::string text;
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftBoolean:
            return std::to_string(data.integer);
        case ftBCD:
            AppendBcdText(text, TBcdValue{data.integer}, ".");
            return text;
        case ftFloat:
        case ftCurrency: {
            // 32 characters are more than any shortest double form needs, so to_chars cannot run
            // out of room.
            char digits[32];
            return std::string(digits, std::to_chars(digits, digits + 32, data.real).ptr);
        }
        case ftDate:
        case ftTime:
        case ftDateTime:
            return IsoText(type, data.dateTime);
        default:
            return std::string(data.bytes);
    }
}

class SqliteTest : public ::testing::Test {
  protected:
    // A fresh ":memory:" database per test keeps the table t of one test out of the next.
    void SetUp() override {
        sqlite3* opened = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &opened), SQLITE_OK);
        db_.reset(opened);
    }

    // The failure message carries the SQL text and SQLite's own error text.
    void Exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_.get());
    }

    // EXPECT rather than ASSERT because the helper returns a value. On failure the statement
    // pointer stays null, and callers such as ReadText check for that.
    TStatement Prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_.get());
        return TStatement(statement);
    }

    // Steps `select` to its first row and reads its first column as a field of `type`.
    std::string ReadText(const std::string& select, TFieldType type) {
        const TStatement statement = Prepare(select);
        // "no row" keeps a failed prepare or an empty result apart from every outcome of the read
        // itself.
        if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return "no row";
        TFieldData data;
        try {
            // A false return means the column is NULL; "V" is the field name that error messages
            // quote.
            if (!ReadSqliteColumn(statement.get(), 0, type, "V", data)) return "<null>";
        } catch (const EDatabaseError&) {
            return "!";
        }
        return DataText(type, data);
    }

    std::unique_ptr<sqlite3, TCloseDatabase> db_;
};

// Dates and times in the forms SQLite writes are read straight into their calendar parts; every
// text must come out as the general ISO parse gives it (a date field takes a date and time only at
// midnight, a date and time field also a bare date), and the parts must be those of the value.
TEST_F(SqliteTest, DateTextsReadWithTheirPartsAgreeWithTheGeneralParse) {
    // The texts cover valid forms, the year 1 and year 9999 bounds, leap days (2000 and 2024 are
    // leap years, 1900 is not), impossible calendar dates, out-of-range times, wrong separators, a
    // letter O where a zero belongs, and a bare time.
    const std::string_view texts[] = {
        "1899-12-30",
        "1899-12-30 00:00:00",
        "1899-12-29 23:59:59",
        "0001-01-01",
        "0001-01-01 00:00:00",
        "9999-12-31",
        "9999-12-31 23:59:59",
        "2024-02-29",
        "2024-02-29T12:00:00",
        "2000-02-29 00:00:01",
        "1900-02-29",
        "2023-02-29",
        "2023-12-31 23:59:59",
        "2024-01-01 00:00:00",
        "2024-03-01",
        "1999-12-31",
        "2024-04-31",
        "0000-01-01",
        "2024-13-01",
        "2024-00-10",
        "2024-01-00",
        "2024-01-01 24:00:00",
        "2024-01-01 23:60:00",
        "2024-01-01 23:59:60",
        "2024-01-01 12:34:56.789",
        "2024-01-01 12:34",
        "2024-1-01",
        "2024-01-01x00:00:00",
        "2024-01-01 12-34-56",
        "2O24-01-01",
        "2024-01-01 0a:00:00",
        "12:34:56",
    };
    // Each text is read as every date and time field type. The expected outcome comes from the
    // general parsers: a date takes a bare date, or a date and time whose milliseconds are 0; a
    // date and time also takes a bare date; a time takes only a time.
    for (const TFieldType type : {ftDate, ftDateTime, ftTime}) {
        for (const std::string_view text : texts) {
            SCOPED_TRACE(std::string(FieldTypeName(type)) + " " + std::string(text));
            TDateTimeValue general{};
            bool valid = false;
            if (type == ftDate) {
                valid = ParseIsoDate(text, general) ||
                        (ParseIsoDateTime(text, general) && general.msecs == 0);
            } else if (type == ftDateTime) {
                valid = ParseIsoDateTime(text, general) || ParseIsoDate(text, general);
            } else {
                valid = ParseIsoTime(text, general);
            }
            // The length is passed explicitly and SQLITE_TRANSIENT makes SQLite keep its own copy
            // of the text.
            const TStatement statement = Prepare("select ?");
            sqlite3_bind_text(statement.get(), 1, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
            TFieldData data;
            // Setting hasParts beforehand forces a read that does not fill the parts to clear the
            // flag; otherwise the check below would compare stale parts.
            data.hasParts = true;  // left over from an earlier reading
            if (!valid) {
                EXPECT_THROW(ReadSqliteColumn(statement.get(), 0, type, "V", data), EDatabaseError);
                continue;
            }
            ASSERT_TRUE(ReadSqliteColumn(statement.get(), 0, type, "V", data));
            EXPECT_EQ(data.dateTime, general);
            // The parts are checked only when the read reports them, and they must equal the
            // decoded calendar date and time of the general parse.
            if (data.hasParts) {
                const TCivilDate date = DecodeDate(general.days);
                const TTimeOfDay time = DecodeTime(general.msecs);
                EXPECT_EQ(data.parts.date.year, date.year);
                EXPECT_EQ(data.parts.date.month, date.month);
                EXPECT_EQ(data.parts.date.day, date.day);
                EXPECT_EQ(data.parts.time.hour, time.hour);
                EXPECT_EQ(data.parts.time.minute, time.minute);
                EXPECT_EQ(data.parts.time.second, time.second);
                EXPECT_EQ(data.parts.time.msec, time.msec);
            }
        }
    }
}

// Each value is stored in a column of the declared type (so SQLite's column affinity applies)
// and read as the field type the declared type maps to.
TEST_F(SqliteTest, ReadsStoredValuesByDeclaredTypeOrRefuses) {
    // The declared type sets both the column's affinity, which can change the stored value, and,
    // through ColumnTypeFromDeclared, the field type it is read as.
    struct TCase {
        std::string_view declared;
        std::string_view literal;
        std::string_view expected;  // "!": throws
    };
    // 2^53 = 9007199254740992 fits a double exactly and 12345678901234567 does not. NUMERIC(12,4)
    // rounds half away from zero, so 1.23455 gives 1.2346 and -0.00005 gives -0.0001.
    // DECIMAL(18,4) keeps ten-thousandths in 64 bits, so the whole part tops out at
    // 922337203685477, and 922337203685478 times 10000 passes 2^63 - 1.
    const TCase cases[] = {
        {"SMALLINT", "-32768", "-32768"},
        {"SMALLINT", "32767", "32767"},
        {"SMALLINT", "70000", "!"},
        {"SMALLINT", "-32769", "!"},
        {"INTEGER", "42", "42"},
        {"INTEGER", "2.0", "2"},
        {"INTEGER", "'abc'", "!"},
        {"INTEGER", "1.5", "!"},
        {"INTEGER", "1e300", "!"},
        {"INTEGER", "x'01'", "!"},
        {"BIGINT", "-9223372036854775808", "-9223372036854775808"},
        {"BIGINT", "'9223372036854775808'", "!"},  // affinity made it a real: out of range
        {"REAL", "1.5", "1.5"},
        {"REAL", "3", "3"},
        {"DOUBLE", "'abc'", "!"},
        {"REAL", "x'00'", "!"},
        {"MONEY", "12.34", "12.34"},
        {"MONEY", "'12.34x'", "!"},
        // A float field takes a stored integer only when its double holds it exactly.
        {"NUMERIC", "9007199254740992", "9007199254740992"},
        {"NUMERIC", "-9223372036854775808", "-9223372036854775808"},
        {"NUMERIC", "12345678901234567", "!"},
        {"DECIMAL", "9007199254740993", "!"},
        {"MONEY", "9223372036854775807", "!"},
        {"NUMERIC", "12345678901234567.0", "12345678901234568"},  // the double, kept whole
        {"NUMERIC(12,4)", "1.23455", "1.2346"},
        {"NUMERIC(12,4)", "-1.23455", "-1.2346"},
        {"NUMERIC(12,4)", "0.00005", "0.0001"},
        {"NUMERIC(12,4)", "-0.00005", "-0.0001"},
        {"NUMERIC(12,4)", "0.00004999", "0"},
        // Times ten thousand as doubles these come out just below .5.
        {"NUMERIC(12,4)", "0.00015", "0.0002"},
        {"NUMERIC(12,4)", "1.00005", "1.0001"},
        {"NUMERIC(12,4)", "1e-20", "0"},
        {"DECIMAL(18,4)", "12", "12"},
        {"DECIMAL(18,4)", "922337203685477", "922337203685477"},
        {"DECIMAL(18,4)", "922337203685478", "!"},
        {"DECIMAL(18,4)", "1e300", "!"},
        {"NUMERIC(10,2)", "'abc'", "!"},
        {"BOOLEAN", "1", "1"},
        {"BOOLEAN", "0", "0"},
        {"BOOLEAN", "'1'", "1"},
        {"BOOLEAN", "'True'", "1"},
        {"BOOL", "'f'", "0"},
        {"BOOLEAN", "2", "!"},
        {"BOOLEAN", "'yes'", "!"},
        {"DATE", "'2024-02-29'", "2024-02-29"},
        {"DATE", "'2024-02-29 00:00:00'", "2024-02-29"},
        {"DATE", "'2024-02-29 10:00:00'", "!"},
        {"DATE", "'2024-02-30'", "!"},
        {"DATE", "20240229", "!"},
        {"DATE", "julianday('2024-02-29')", "!"},
        {"TIME", "'14:05:09.250'", "14:05:09.250"},
        {"TIME", "'2024-02-29 14:05:09'", "!"},
        {"TIME", "'25:00'", "!"},
        {"DATETIME", "'2024-02-29T14:05:09.123'", "2024-02-29 14:05:09.123"},
        {"TIMESTAMP", "'2024-02-29'", "2024-02-29 00:00:00"},
        {"TIMESTAMP", "'2024-02-29 14:05:09Z'", "!"},
        {"DATETIME", "1709215509", "!"},
        {"VARCHAR(20)", "'abc'", "abc"},
        {"TEXT", "'h\xC3\xA9llo'", "h\xC3\xA9llo"},
        {"TEXT", "''", ""},
        {"TEXT", "CAST(x'610062' AS TEXT)", "a\0b"sv},
        {"BLOB", "x'00ff'", "\0\xff"sv},
        {"BLOB", "'text'", "text"},
        {"BLOB", "12", "12"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.declared) + " " + std::string(c.literal));
        // The table is made anew for each case so the single row read back is the one just
        // inserted.
        Exec("DROP TABLE IF EXISTS t; CREATE TABLE t(v " + std::string(c.declared) + ")");
        Exec("INSERT INTO t VALUES(" + std::string(c.literal) + ")");
        EXPECT_EQ(ReadText("SELECT v FROM t", ColumnTypeFromDeclared(c.declared).type), c.expected);
    }
}

// Values read straight from an expression, with the storage class of the literal, for field types
// and storage classes the table above does not reach.
TEST_F(SqliteTest, ReadsEachStorageClassAsEachFieldTypeOrRefuses) {
    // Without a table there is no affinity: a quoted literal reaches the reader as text, x'..' as
    // a blob, and a bare number as an integer or a real.
    struct TCase {
        TFieldType type;
        std::string_view expression;
        std::string_view expected;  // "!": throws
    };
    // 2147483648 is one past the 32-bit maximum, and ftWord holds 0 to 65535. Integer text may
    // carry a sign and leading zeros but no spaces, exponent or fraction. 9223372036854775807.0
    // becomes 2^63 as a double, which is out of range, while -2^63 is exact.
    // '922337203685477.58075' rounds to .5808, which is one ten-thousandth past the largest BCD
    // value.
    const TCase cases[] = {
        {ftInteger, "2147483647", "2147483647"},
        {ftInteger, "2147483648", "!"},
        {ftAutoInc, "-2147483649", "!"},
        {ftWord, "65535", "65535"},
        {ftWord, "-1", "!"},
        {ftSmallint, "'-12'", "-12"},
        {ftSmallint, "'70000'", "!"},
        {ftLargeint, "'9223372036854775807'", "9223372036854775807"},
        {ftLargeint, "'9223372036854775808'", "!"},
        {ftLargeint, "'+12'", "12"},
        {ftLargeint, "'007'", "7"},
        {ftLargeint, "' 12'", "!"},
        {ftLargeint, "'12 '", "!"},
        {ftLargeint, "'1e3'", "!"},
        {ftLargeint, "'12.0'", "!"},
        {ftLargeint, "'+-1'", "!"},
        {ftLargeint, "'-'", "!"},
        {ftLargeint, "''", "!"},
        {ftLargeint, "1e18", "1000000000000000000"},
        {ftLargeint, "-9223372036854775808.0", "-9223372036854775808"},
        {ftLargeint, "9223372036854775807.0", "!"},  // the nearest double is 2^63
        {ftSmallint, "x'01'", "!"},
        {ftFloat, "'1e-3'", "0.001"},
        {ftFloat, "'-2.5'", "-2.5"},
        {ftFloat, "' 1'", "!"},
        {ftFloat, "'1,5'", "!"},
        {ftFloat, "'inf'", "!"},
        {ftFloat, "'nan'", "!"},
        {ftFloat, "'1e999'", "!"},
        {ftCurrency, "7", "7"},
        {ftBCD, "'1.23455'", "1.2346"},
        {ftBCD, "'-0.00005'", "-0.0001"},
        {ftBCD, "'1e-4'", "0.0001"},
        {ftBCD, "'12.'", "12"},
        {ftBCD, "'.5'", "0.5"},
        {ftBCD, "'922337203685477.5807'", "922337203685477.5807"},
        {ftBCD, "'-922337203685477.5808'", "-922337203685477.5808"},
        {ftBCD, "'922337203685477.58075'", "!"},
        {ftBCD, "'1.2.3'", "!"},
        {ftBCD, "'1e'", "!"},
        {ftBCD, "''", "!"},
        {ftBCD, "x'01'", "!"},
        {ftBoolean, "'TRUE'", "1"},
        {ftBoolean, "'F'", "0"},
        {ftBoolean, "1.0", "!"},
        {ftDate, "x'00'", "!"},
        {ftFixedChar, "42", "42"},
        {ftString, "1.5", "1.5"},
        {ftMemo, "x'6162'", "ab"},
        {ftBytes, "'ab'", "ab"},
        {ftBlob, "12", "12"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + std::string(c.expression));
        EXPECT_EQ(ReadText("SELECT " + std::string(c.expression), c.type), c.expected);
    }
}

TEST_F(SqliteTest, ReadsNullAsNoValueForEveryType) {
    // Every ordinal from 0 up to kFieldTypeCount is cast to a field type, so a NULL must read as
    // no value for each type without throwing.
    for (int ordinal = 0; ordinal < kFieldTypeCount; ++ordinal) {
        const auto type = static_cast<TFieldType>(ordinal);
        SCOPED_TRACE(FieldTypeName(type));
        EXPECT_EQ(ReadText("SELECT NULL", type), "<null>");
    }
}

TEST_F(SqliteTest, InvalidValueMessageQuotesValueAndField) {
    struct TCase {
        TFieldType type;
        std::string expression;
        std::string message;
    };
    // Fifty two-byte characters (100 bytes) come out in the message as forty whole characters; the
    // '%s' case shows a format specifier is quoted as plain text.
    const std::string e = "\xC3\xA9";  // two bytes, one character
    std::string fifty, forty;
    for (int i = 0; i < 50; ++i) fifty += e;
    for (int i = 0; i < 40; ++i) forty += e;
    const TCase cases[] = {
        {ftInteger, "'abc'", "Invalid value 'abc' for field 'V'"},
        {ftInteger, "1.5", "Invalid value '1.5' for field 'V'"},
        {ftFloat, "12345678901234567", "Invalid value '12345678901234567' for field 'V'"},
        {ftDate, "'%s'", "Invalid value '%s' for field 'V'"},
        {ftInteger, "'" + fifty + "'", "Invalid value '" + forty + "' for field 'V'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.expression);
        const TStatement statement = Prepare("SELECT " + c.expression);
        ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
        TFieldData data;
        try {
            ReadSqliteColumn(statement.get(), 0, c.type, "V", data);
            ADD_FAILURE() << "no exception";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

// A value bound for a field type, stored in a column of the declared type, keeps its storage
// class and reads back unchanged.
TEST_F(SqliteTest, BoundValuesReadBackUnchanged) {
    // storage is what typeof() reports for the stored value, which shows what the bind produced
    // after the column's affinity was applied.
    struct TCase {
        TFieldType type;
        std::string_view declared;
        TFieldValue value;
        std::string_view storage;  // typeof() of the stored value
    };
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int32_t leapDay = EncodeDate(2024, 2, 29);
    // BCD values are in ten-thousandths: 12345 is 1.2345 and is stored as a real, while 1'230'000
    // is exactly 123 and the multiple of 10000 near the int64 minimum is a whole number, so both
    // are stored as integers. An empty blob stays a blob, and std::monostate binds NULL.
    const TCase cases[] = {
        {ftSmallint, "SMALLINT", std::int64_t{-32768}, "integer"},
        {ftInteger, "INTEGER", std::int64_t{2147483647}, "integer"},
        {ftWord, "INTEGER", std::int64_t{65535}, "integer"},
        {ftAutoInc, "INTEGER", std::int64_t{7}, "integer"},
        {ftLargeint, "BIGINT", min, "integer"},
        {ftBoolean, "BOOLEAN", true, "integer"},
        {ftBoolean, "BOOLEAN", false, "integer"},
        {ftFloat, "REAL", 0.1, "real"},
        {ftFloat, "DOUBLE", -1e300, "real"},
        {ftCurrency, "MONEY", 12.34, "real"},
        {ftBCD, "NUMERIC(18,4)", TBcdValue{12345}, "real"},
        {ftBCD, "NUMERIC(18,4)", TBcdValue{-5}, "real"},
        {ftBCD, "NUMERIC(18,4)", TBcdValue{99'999'999'999'999}, "real"},
        {ftBCD, "NUMERIC(18,4)", TBcdValue{1'230'000}, "integer"},
        {ftBCD, "NUMERIC(18,4)", TBcdValue{min / 10'000 * 10'000}, "integer"},
        {ftDate, "DATE", TDateTimeValue{leapDay, 0}, "text"},
        {ftTime, "TIME", TDateTimeValue{0, EncodeTime(23, 59, 59, 999)}, "text"},
        {ftDateTime, "DATETIME", TDateTimeValue{leapDay, EncodeTime(0, 0, 0, 1)}, "text"},
        {ftDateTime, "TIMESTAMP", TDateTimeValue{EncodeDate(1, 1, 1), 0}, "text"},
        {ftString, "VARCHAR(20)", "a\0b'\xC3\xA9"s, "text"},
        {ftMemo, "TEXT", ""s, "text"},
        {ftFixedChar, "CHAR(3)", "abc"s, "text"},
        {ftBlob, "BLOB", "\0\xff"s, "blob"},
        {ftBlob, "BLOB", ""s, "blob"},
        {ftMemo, "TEXT", std::monostate{}, "null"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " " + std::string(c.declared));
        Exec("DROP TABLE IF EXISTS t; CREATE TABLE t(v " + std::string(c.declared) + ")");
        {
            const TStatement insert = Prepare("INSERT INTO t VALUES(?)");
            BindSqliteValue(insert.get(), 1, c.type, c.value);
            ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
        }
        const TStatement select = Prepare("SELECT v, typeof(v) FROM t");
        ASSERT_EQ(sqlite3_step(select.get()), SQLITE_ROW);
        // Column 1 is the typeof() text, checked against the expected storage class.
        EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1)), c.storage);
        TFieldData data;
        const bool hasValue = ReadSqliteColumn(select.get(), 0, c.type, "V", data);
        EXPECT_EQ(hasValue, !IsNullValue(c.value));
        if (hasValue) {
            // ValueFromData turns the read data back into a field value, so the comparison covers
            // the whole round trip.
            EXPECT_TRUE(ValueFromData(c.type, data) == c.value);
        }
    }
}

// The bound value's kind must suit the field type: text for an integer, a double for a date, or an
// integer for a memo all throw, as does index 2 on a statement with one parameter.
TEST_F(SqliteTest, BindRefusesValuesOfAnotherKindAndBadIndexes) {
    const TStatement insert = Prepare("SELECT ?");
    EXPECT_THROW(BindSqliteValue(insert.get(), 1, ftInteger, "12"s), EDatabaseError);
    EXPECT_THROW(BindSqliteValue(insert.get(), 1, ftDate, 1.5), EDatabaseError);
    EXPECT_THROW(BindSqliteValue(insert.get(), 1, ftMemo, std::int64_t{1}), EDatabaseError);
    EXPECT_THROW(BindSqliteValue(insert.get(), 2, ftInteger, std::int64_t{1}), EDatabaseError);
}

}  // namespace
}  // namespace kestrow
