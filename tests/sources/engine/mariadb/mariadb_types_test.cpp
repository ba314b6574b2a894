// Every MariaDB type read back exactly through the driver: the field type it maps to and the value
// as the field model gets it, with the server's own text where the model holds less.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "generate/datetime_text.h"
#include "generate/dialect_registry.h"
#include "generate/errors.h"
#include "generate/target_literal.h"
#include "mariadb_fixture.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::MariaDbExecAsRoot;

// Gives two lowercase hex digits per byte, so texts holding NULs and high bytes compare and print
// readably. The cast to unsigned char keeps 0xF0 as "f0" rather than a sign-extended value, and
// byte holds the two digits plus the terminator.
std::string Hex(std::string_view bytes) {
    std::string text;
    char byte[3];
    for (const char c : bytes) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
        text += byte;
    }
    return text;
}

// Gives the double's bit pattern as a decimal number, so reals compare exactly. Here 0.1f widened
// to double and 0.1 give different texts, and the smallest denormal differs from zero, though
// std::to_string would print both as 0.000000.
std::string Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::to_string(bits);
}

// What a read gave, as one comparable text.
std::string Describe(TFieldType type, const TFieldData& data) {
    std::string text;
    // The leading letter names the kind read, so texts of different kinds never match each other
    // even when their digits do.
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            text = "i" + std::to_string(data.integer);
            break;
        case TValueKind::Real:
            text = "r" + Bits(data.real);
            break;
        case TValueKind::DateTime:
            text = "t" + std::to_string(data.dateTime.days) + "," + std::to_string(data.dateTime.msecs);
            break;
        case TValueKind::Bytes:
            text = "b" + Hex(data.bytes);
            break;
    }
    // exact carries the server's own text, and a non-empty unheld marks a value the field cannot
    // hold. Both are appended, so a case's expected text must match them too.
    if (!data.exact.empty()) text += " exact=" + std::string(data.exact);
    if (!data.unheld.empty()) text += " unheld";
    return text;
}

// I, R, B and T build expected texts in Describe's form from plain values.
std::string I(std::int64_t value) {
    return "i" + std::to_string(value);
}
std::string R(double value) {
    return "r" + Bits(value);
}
std::string B(std::string_view bytes) {
    return "b" + Hex(bytes);
}
std::string T(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              int msec = 0) {
    // Year 0 means no date part: T(0, 0, 0, 12, 34, 56) gives day 0 and the time 12:34:56, the
    // form a TIME column reads as.
    const std::int32_t days = year == 0 ? 0 : EncodeDate(year, month, day);
    return "t" + std::to_string(days) + "," + std::to_string(EncodeTime(hour, minute, second, msec));
}

// One column of the types table: its declaration, the SQL inserted into it, the field type and
// size the driver should report, and the Describe text of its read.
struct TTypeCase {
    const char* declaration;
    const char* value;  // SQL text of the value
    TFieldType type;
    int size;
    std::string expected;
};

// Every byte value from 0 to 255 in order, repeated times over. AllBytes(40) is 10240 bytes and
// equals the @all_bytes value SetUpTestSuite builds on the server.
std::string AllBytes(int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

using enum TFieldType;

// A case's index i is its column name ci, and other tests name columns by it (c2 is TINYINT(1),
// c12 the largest BIGINT UNSIGNED, c47 the BLOB). Inserting or removing a case therefore renumbers
// them.
const std::vector<TTypeCase>& Cases() {
    // The BCD integer reads -12.3456 as -123456 and 0.000051 as 1, with exact keeping every digit.
    // A value beyond the field reads as zero with exact and unheld: BIGINT UNSIGNED above the
    // signed range, a zero date, or a TIME of 24 hours or more or below zero.
    static const std::vector<TTypeCase> cases = {
        {"TINYINT", "-128", ftSmallint, 0, I(-128)},
        {"BOOLEAN", "TRUE", ftBoolean, 0, I(1)},
        {"TINYINT(1)", "7", ftBoolean, 0, "i7 unheld"},
        {"TINYINT UNSIGNED", "255", ftSmallint, 0, I(255)},
        {"SMALLINT", "-32768", ftSmallint, 0, I(-32768)},
        {"SMALLINT UNSIGNED", "65535", ftWord, 0, I(65535)},
        {"MEDIUMINT", "-8388608", ftInteger, 0, I(-8388608)},
        {"MEDIUMINT UNSIGNED", "16777215", ftInteger, 0, I(16777215)},
        {"INT", "-2147483648", ftInteger, 0, I(std::numeric_limits<std::int32_t>::min())},
        {"INT UNSIGNED", "4294967295", ftLargeint, 0, I(4294967295)},
        {"BIGINT", "-9223372036854775808", ftLargeint, 0,
         I(std::numeric_limits<std::int64_t>::min())},
        {"BIGINT UNSIGNED", "9223372036854775807", ftLargeint, 0,
         I(std::numeric_limits<std::int64_t>::max())},
        {"BIGINT UNSIGNED", "18446744073709551615", ftLargeint, 0,
         "i0 exact=18446744073709551615 unheld"},
        {"DECIMAL(65,30)", "-12345678901234567890123456789012345.123456789012345678901234567890",
         ftBCD, 0,
         "i0 exact=-12345678901234567890123456789012345.123456789012345678901234567890 unheld"},
        {"DECIMAL(10,4)", "-12.3456", ftBCD, 0, "i-123456 exact=-12.3456"},
        {"DECIMAL(12,6)", "0.000051", ftBCD, 0, "i1 exact=0.000051"},
        {"FLOAT", "0.1", ftFloat, 0, R(0.1f)},
        {"FLOAT", "-3.40282e38", ftFloat, 0, R(-3.40282e38f)},
        {"DOUBLE", "0.1e0 + 0.2e0", ftFloat, 0, R(0.1 + 0.2)},
        {"DOUBLE", "4.9406564584124654e-324", ftFloat, 0,
         R(std::numeric_limits<double>::denorm_min())},
        {"DOUBLE", "1.7976931348623157e308", ftFloat, 0, R(std::numeric_limits<double>::max())},
        {"DOUBLE", "1e0 / 3", ftFloat, 0, R(1.0 / 3)},
        {"BIT(1)", "b'1'", ftLargeint, 0, I(1)},
        {"BIT(10)", "b'1010101010'", ftLargeint, 0, I(682)},
        {"BIT(64)", "b'1111111111111111111111111111111111111111111111111111111111111111'",
         ftLargeint, 0, "i0 exact=18446744073709551615 unheld"},
        {"YEAR", "2155", ftSmallint, 0, I(2155)},
        {"DATE", "'9999-12-31'", ftDate, 0, T(9999, 12, 31) + " exact=9999-12-31"},
        {"DATE", "'0001-01-01'", ftDate, 0, T(1, 1, 1) + " exact=0001-01-01"},
        {"DATE", "'0000-00-00'", ftDate, 0, "t0,0 exact=0000-00-00 unheld"},
        {"DATETIME", "'0000-00-00 00:00:00'", ftDateTime, 0,
         "t0,0 exact=0000-00-00 00:00:00 unheld"},
        {"DATETIME(6)", "'2024-02-29 23:59:59.999999'", ftDateTime, 0,
         T(2024, 2, 29, 23, 59, 59, 999) + " exact=2024-02-29 23:59:59.999999"},
        {"DATETIME(3)", "'1000-01-01 00:00:00.5'", ftDateTime, 0,
         T(1000, 1, 1, 0, 0, 0, 500) + " exact=1000-01-01 00:00:00.500"},
        {"TIMESTAMP(6) NULL", "'2038-01-19 03:14:07.000001'", ftDateTime, 0,
         T(2038, 1, 19, 3, 14, 7) + " exact=2038-01-19 03:14:07.000001"},
        {"TIME", "'12:34:56'", ftTime, 0, T(0, 0, 0, 12, 34, 56) + " exact=12:34:56"},
        {"TIME(6)", "'838:59:59.000000'", ftTime, 0, "t0,0 exact=838:59:59.000000 unheld"},
        {"TIME(6)", "'-00:00:01.5'", ftTime, 0, "t0,0 exact=-00:00:01.500000 unheld"},
        {"TIME(1)", "'24:00:00'", ftTime, 0, "t0,0 exact=24:00:00.0 unheld"},
        {"CHAR(5)", "'a\xF0\x9F\x98\x80'", ftString, 5, B("a\xF0\x9F\x98\x80")},
        {"CHAR(3) CHARACTER SET cp1251", "'\xD0\x96\xD1\x83\xD0\xBA'", ftString, 3,
         B("\xD0\x96\xD1\x83\xD0\xBA")},
        {"VARCHAR(10) CHARACTER SET latin1", "'caf\xC3\xA9'", ftString, 10, B("caf\xC3\xA9")},
        {"VARCHAR(8192) CHARACTER SET latin1", "'x'", ftString, 8192, B("x")},
        {"VARCHAR(8193) CHARACTER SET latin1", "'x'", ftMemo, 0, B("x")},
        {"TEXT", "CONCAT('a\\\\b', CHAR(0), '''\"', CHAR(10), ';\\n/*')", ftMemo, 0,
         B("a\\b\0'\"\n;\n/*"s)},
        {"LONGTEXT", "REPEAT('\xC3\xA9', 5000)", ftMemo, 0, B([] {
             // Builds 5000 two-byte UTF-8 characters, 10000 bytes, the same text REPEAT builds on
             // the server.
             std::string text;
             for (int i = 0; i < 5000; ++i) text += "\xC3\xA9";
             return text;
         }())},
        {"BINARY(4)", "0x00FF0001", ftBytes, 4, B("\x00\xFF\x00\x01"s)},
        {"VARBINARY(10)", "0x00", ftVarBytes, 10, B("\x00"s)},
        {"VARBINARY(10)", "''", ftVarBytes, 10, B("")},
        {"BLOB", "@all_bytes", ftBlob, 0, B(AllBytes(40))},
        {"ENUM('a', 'b c')", "'b c'", ftString, 3, B("b c")},
        {"SET('x', 'y', 'z')", "'x,z'", ftString, 5, B("x,z")},
        {"JSON", "'{\"a\": [1, \"\\\\u00e9\"]}'", ftMemo, 0, B("{\"a\": [1, \"\\u00e9\"]}")},
        {"UUID", "'123e4567-e89b-12d3-a456-426614174000'", ftString, 36,
         B("123e4567-e89b-12d3-a456-426614174000")},
        {"INET6", "'::ffff:1.2.3.4'", ftString, 39, B("::ffff:1.2.3.4")},
        {"POINT", "ST_GeomFromText('POINT(1 2)')", ftBlob, 0,
         B("\0\0\0\0\x01\x01\0\0\0\0\0\0\0\0\0\xF0\x3F\0\0\0\0\0\0\0\x40"s)},
    };
    return cases;
}

class MariaDbTypesTest : public testing::MariaDbTest {
  protected:
    // Builds one table with a column ci per case after id: row 1 holds each case's value and row 2
    // all NULLs.
    static void SetUpTestSuite() {
        std::string columns, values, nulls;
        for (std::size_t i = 0; i < Cases().size(); ++i) {
            columns += ", c" + std::to_string(i) + " " + Cases()[i].declaration;
            values += ", "s + Cases()[i].value;
            nulls += ", NULL";
        }
        // Everything goes in one text because each MariaDbExecAsRoot call opens its own
        // connection, and the INSERT needs the session's @all_bytes and sql_mode. The empty
        // sql_mode clears strict mode and every other mode for that INSERT.
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS types;"
            "CREATE TABLE types(id INT PRIMARY KEY" + columns + ") CHARACTER SET utf8mb4;"
            "SET @all_bytes = (WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n"
            " WHERE i < 255) SELECT REPEAT(GROUP_CONCAT(CHAR(i) ORDER BY i SEPARATOR ''), 40)"
            " FROM n);"
            "SET SESSION sql_mode = '';"
            "INSERT INTO types VALUES (1" + values + "), (2" + nulls + ");");
    }
};

TEST_F(MariaDbTypesTest, EveryTypeMapsToItsFieldTypeAndReadsBackExactly) {
    std::unique_ptr<TResultCursor> cursor =
        Connection().OpenCursor("SELECT * FROM types WHERE id = ?", {{ftInteger, std::int64_t{1}}});
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(cursor->Next());
    const std::vector<TColumnInfo>& columns = cursor->Columns();
    // There is one column more than the cases because id comes first, which is why case i is
    // column i + 1.
    ASSERT_EQ(columns.size(), Cases().size() + 1);
    for (std::size_t i = 0; i < Cases().size(); ++i) {
        const TTypeCase& test = Cases()[i];
        SCOPED_TRACE(std::string(test.declaration) + " " + test.value);
        const TColumnInfo& column = columns[i + 1];
        EXPECT_EQ(column.name, "c" + std::to_string(i));
        EXPECT_EQ(FieldTypeName(column.type), FieldTypeName(test.type));
        EXPECT_EQ(column.size, test.size);
        TFieldData data;
        ASSERT_TRUE(cursor->Read(static_cast<int>(i + 1), data));
        EXPECT_EQ(Describe(column.type, data), test.expected);
    }
    // Row 2 has id 2, so the query returns row 1 alone.
    EXPECT_FALSE(cursor->Next());
}

TEST_F(MariaDbTypesTest, NullsOfEveryTypeReadAsNull) {
    std::unique_ptr<TResultCursor> cursor = Connection().OpenCursor("SELECT * FROM types WHERE id = 2", {});
    ASSERT_TRUE(cursor->Next());
    // Starting at 1 skips id, the only column of row 2 that is not NULL; Read answers false for a
    // NULL.
    for (std::size_t i = 1; i < cursor->Columns().size(); ++i) {
        TFieldData data;
        EXPECT_FALSE(cursor->Read(static_cast<int>(i), data)) << cursor->Columns()[i].name;
    }
}

// A value the field cannot hold is an error in the grid, and a target dialect writes it exactly
// where the server's digits hold it.
TEST_F(MariaDbTypesTest, ValuesTheFieldsCannotHoldAreExactInATargetScript) {
    // Opens the fixture's table on types, whose fields the loop looks up by column name.
    OpenTable("types");
    const std::pair<const char*, const char*> cases[] = {
        {"c12", "18446744073709551615"},  // BIGINT UNSIGNED
        {"c24", "18446744073709551615"},  // BIT(64)
        {"c13", "-12345678901234567890123456789012345.123456789012345678901234567890"},
        {"c2", "error: Invalid value '7' for field 'c2'"},  // TINYINT(1) holding 7
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const TField& field = table.FieldNamed(name);
        // The grid's text of each of these values throws. The postgres literal either writes the
        // server's exact digits or, for c2, throws a message that the loop keeps as its output.
        EXPECT_THROW(field.TextValue(), EDatabaseError);
        std::string out;
        try {
            AppendTargetFieldLiteral(out, field, *FindTargetDialect("postgres"));
        } catch (const EDatabaseError& error) {
            out = "error: " + error.Message();
        }
        EXPECT_EQ(out, expected);
    }
}

// The session's time zone is UTC whatever the server's: a TIMESTAMP is read as the instant it
// holds, here written in a session five hours ahead.
TEST_F(MariaDbTypesTest, ATimestampIsReadAsItsInstantInUtc) {
    // The row is written in a +05:00 session, so 05:00:00.25 there is 00:00:00.25 UTC. The read
    // must give 250 msecs and six fraction digits in exact.
    MariaDbExecAsRoot(
        "DROP TABLE IF EXISTS instants; CREATE TABLE instants(t TIMESTAMP(6) NULL);"
        "SET time_zone = '+05:00'; INSERT INTO instants VALUES ('2024-01-01 05:00:00.25');");
    std::unique_ptr<TResultCursor> cursor = Connection().OpenCursor("SELECT t FROM instants", {});
    ASSERT_TRUE(cursor->Next());
    TFieldData data;
    ASSERT_TRUE(cursor->Read(0, data));
    EXPECT_EQ(Describe(ftDateTime, data),
              T(2024, 1, 1, 0, 0, 0, 250) + " exact=2024-01-01 00:00:00.250000");
}

// Values bound as parameters reach the server as they are: each one finds its own row again.
TEST_F(MariaDbTypesTest, BoundValuesFindTheirRows) {
    // Each case binds the value row 1 read back for that column, so a bound value that lost
    // anything would match no row.
    TConnection& connection = Connection();
    // c16 binds 0.1f widened to double, the value a FLOAT column holds, and c14 binds the BCD
    // integer -123456 that stands for -12.3456 as read above.
    const std::vector<std::pair<std::string, TBoundValue>> cases = {
        {"c10", {ftLargeint, std::int64_t{std::numeric_limits<std::int64_t>::min()}}},
        {"c14", {ftBCD, TBcdValue{-123456}}},
        {"c16", {ftFloat, double{0.1f}}},
        {"c18", {ftFloat, 0.1 + 0.2}},
        {"c26", {ftDate, TDateTimeValue{EncodeDate(9999, 12, 31), 0}}},
        {"c33", {ftTime, TDateTimeValue{0, EncodeTime(12, 34, 56)}}},
        {"c31", {ftDateTime, TDateTimeValue{EncodeDate(1000, 1, 1), EncodeTime(0, 0, 0, 500)}}},
        {"c37", {ftString, "a\xF0\x9F\x98\x80"s}},
        {"c42", {ftMemo, "a\\b\0'\"\n;\n/*"s}},
        {"c44", {ftBytes, "\x00\xFF\x00\x01"s}},
        {"c47", {ftBlob, AllBytes(40)}},
    };
    for (const auto& [column, value] : cases) {
        SCOPED_TRACE(column);
        // HoldsParameter builds the condition comparing the quoted column with parameter 1, given
        // the value's type.
        std::unique_ptr<TResultCursor> cursor = connection.OpenCursor(
            "SELECT id FROM types WHERE " +
                connection.HoldsParameter(connection.QuoteIdentifier(column), value.type, 1),
            {value});
        ASSERT_TRUE(cursor->Next());
        TFieldData data;
        cursor->Read(0, data);
        // Only id 1 may match: row 2 holds NULLs, which match nothing, and no second row may
        // follow.
        EXPECT_EQ(data.integer, 1);
        EXPECT_FALSE(cursor->Next());
    }
}

}  // namespace
}  // namespace kestrow
