// A script the generator writes from a PostgreSQL table, run back into an empty copy of the
// table.
#include <gtest/gtest.h>

#include "pg_script_fixture.h"
#include "script_helpers.h"

namespace kestrow {
namespace {

using testing::GeneratedInserts;
using testing::PgExecAsSuperuser;
using testing::ScriptFailure;
using testing::TChangedValue;

class PgRoundTrip : public testing::PgScriptTest {
  protected:
    // What the run makes of the value in rt_dst: the server's text of it, or the failure.
    std::string Outcome(const TChangedValue& c) {
        CreateAsSuperuser(std::string("DROP TABLE IF EXISTS rt_src, rt_dst;") +
                          "CREATE TABLE rt_src(id int PRIMARY KEY, v " + c.column + ");" +
                          "CREATE TABLE rt_dst(id int PRIMARY KEY, v " + c.column + ");" +
                          "INSERT INTO rt_src VALUES (1, " + c.value + ")");
        return testing::RoundTripOutcome(database, "rt_src", "rt_dst", [] {
            return PgExecAsSuperuser("SELECT v::text FROM rt_dst");
        });
    }
};

// Every row of a table in the server's text form, by id: float values are written so that they
// read back exactly, so equal dumps mean equal rows.
std::string Dump(const std::string& table) {
    return PgExecAsSuperuser("SELECT string_agg(t::text, E'\\n' ORDER BY id) FROM " + table + " t");
}

TEST_F(PgRoundTrip, RowsComeBackEqual) {
    const std::string columns =
        "(id int PRIMARY KEY, big int8, small int2, whole int4, amount numeric(16,4), "
        "ratio float8, single float4, cash money, name varchar(60), fixed char(5), note text, "
        "tag uuid, doc jsonb, list int[])";
    CreateAsSuperuser("DROP TABLE IF EXISTS rt_src, rt_dst; CREATE TABLE rt_src" + columns +
                      "; CREATE TABLE rt_dst" + columns + ";" + R"sql(
INSERT INTO rt_src VALUES
  (1, 9223372036854775807, 32767, 2147483647, 123456789012.3456, 0.1, 0.1, 1234.56,
   'O''Brien', 'ab', 'say "hi"', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{"a": [1, "x"]}',
   '{1,2,3}'),
  (2, -9223372036854775808, -32768, -2147483648, -0.0001, 1e-300, -1.5, -0.01,
   'back\slash\', 'Zoë', '日本語 ✓', NULL, '"it''s"', '{}'),
  (3, 0, 0, 0, 0, -2.5e300, 3.25e38, 0, '', '  x  ', '-- not a comment /* nor this */',
   NULL, 'null', NULL),
  (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (5, 4294967296, 1, -1, 99999999.5, 123456789012345, 1e-30, 1234567890123.45,
   '/', 'a, b)', 'a :b', NULL, '[]', '{-1}');
)sql");
    // The empty name of row 3 is written as "", which the server refuses as an identifier: it is
    // left out here and listed with the values that do not come back.
    PgExecAsSuperuser("UPDATE rt_src SET name = 'x' WHERE name = ''");
    const std::string script = GeneratedInserts(database, "rt_src", "rt_dst");
    ASSERT_EQ(ScriptFailure(database, script), "") << script;
    EXPECT_EQ(Dump("rt_dst"), Dump("rt_src")) << script;
}

TEST_F(PgRoundTrip, ValuesThatDoNotComeBack) {
    const std::vector<TChangedValue> cases = {
        // The literal doubles a number sign and writes a control character c as "#" and the
        // character 48 + c inside the quotes; the server takes those as plain characters.
        {"number sign", "text", "'a#1'", "a##1"},
        {"tab", "text", "E'a\\tb'", "a#9b"},
        {"line feed", "text", "E'a\\nb'", "a#:b"},
        {"carriage return", "text", "E'a\\rb'", "a#=b"},
        // The runner ends the statement at the first ";" of a line, inside quotes too: the
        // statement stops inside the literal.
        {"semicolon", "text", "'a;b'",
         "error: unterminated quoted string at or near \"'a\" | Error on line 3"},
        // The empty text is written as two double quotes: an empty identifier to the server.
        {"empty text", "text", "''",
         "error: zero-length delimited identifier at or near \"\"\"\" | Error on line 3"},
        // Dates, times and truth values are written in double quotes: to the server the names
        // of columns, which do not exist.
        {"date", "date", "'1970-03-05'",
         "error: column \"3/5/70\" does not exist | Error on line 3"},
        {"time", "time", "'14:05:09'",
         "error: column \"2:05:09 pm\" does not exist | Error on line 3"},
        {"timestamp", "timestamp", "'2024-01-31 14:05:09'",
         "error: column \"1/31/24 2:05:09 pm\" does not exist | Error on line 3"},
        {"timestamp with time zone", "timestamptz", "'2024-01-31 14:05:09+00'",
         "error: column \"1/31/24 2:05:09 pm\" does not exist | Error on line 3"},
        {"boolean true", "bool", "true", "error: column \"T\" does not exist | Error on line 3"},
        {"boolean false", "bool", "false", "error: column \"F\" does not exist | Error on line 3"},
        // Floating values, money among them, are written with at most 15 significant digits;
        // the largest double is rounded toward zero to stay finite, while the largest money
        // rounds up beyond what money holds.
        {"more than 15 digits", "float8", "0.1::float8 + 0.2::float8", "0.3"},
        {"third", "float8", "1.0::float8 / 3", "0.333333333333333"},
        {"largest double", "float8", "'1.7976931348623157e308'", "1.79769313486231e+308"},
        {"money of 16 digits", "money", "12345678901234.56", "$12,345,678,901,234.60"},
        {"largest money", "money", "92233720368547758.07",
         "error: bigint out of range | Error on line 3"},
        // A decimal column keeps four decimals.
        {"more than 4 decimals", "numeric(12,6)", "1.234567", "1.234600"},
    };
    for (const TChangedValue& c : cases) {
        EXPECT_EQ(Outcome(c), c.outcome) << c.what;
    }
}

}  // namespace
}  // namespace kestrow
