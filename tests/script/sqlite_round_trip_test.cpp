// A script the generator writes from a SQLite table, run back into an empty copy of the table.
#include <gtest/gtest.h>

#include "script_helpers.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::GeneratedInserts;
using testing::RunScript;
using testing::SqliteFixture;
using testing::TChangedValue;

// Every row of a table as text, by id, with each value's storage class: equal dumps mean equal
// rows, to the bit for reals (quote() writes them so that they read back exactly).
std::string Dump(const SqliteFixture& db, const std::string& table) {
    return db.Scalar(
        "SELECT group_concat(line, char(10)) FROM (SELECT id || ': ' || "
        "quote(big) || typeof(big) || ' ' || quote(small) || typeof(small) || ' ' || "
        "quote(amount) || typeof(amount) || ' ' || quote(ratio) || typeof(ratio) || ' ' || "
        "quote(name) || typeof(name) || ' ' || quote(note) || typeof(note) AS line FROM " +
        table + " ORDER BY id)");
}

constexpr const char* kColumns =
    "(id INTEGER PRIMARY KEY, big BIGINT, small SMALLINT, amount NUMERIC(12,4), ratio DOUBLE, "
    "name VARCHAR(60), note TEXT)";

TEST(SqliteRoundTrip, RowsComeBackEqual) {
    SqliteFixture db(std::string("CREATE TABLE src") + kColumns + "; CREATE TABLE dst" + kColumns +
                     ";" + R"sql(
INSERT INTO src VALUES
  (1, 9223372036854775807, 32767, 12345678.1234, 0.1, 'O''Brien', 'say "hi"'),
  (2, -9223372036854775808, -32768, -0.0001, 1e-300, 'back\slash\', 'Zoë, 日本語 ✓'),
  (3, 0, 0, 0, -2.5e300, 'it''s ''quoted''', '-- not a comment /* nor this */'),
  (4, NULL, NULL, NULL, NULL, NULL, NULL),
  (5, -1, -1, 0.5, 123456789012345, '  blanks around  ', '/'),
  (6, 4294967296, 7, 99999999.9999, 1.5e-5, 'a, b), (c', 'x'') DROP'),
  (7, 12, 13, -7.25, 6.02214076e23, '""', ''''),
  (8, 1, 2, 3, 4, 'a :b', '');  -- "" for the empty text reads as a string here
)sql");
    const std::string script = GeneratedInserts(db.Database(), "src", "dst");
    RunScript(db.Database(), script);
    EXPECT_EQ(Dump(db, "dst"), Dump(db, "src")) << script;
}

// What the run makes of the value in table dst: its storage class and value, or the failure.
std::string Outcome(const TChangedValue& c) {
    SqliteFixture db(std::string("CREATE TABLE src(id INTEGER PRIMARY KEY, v ") + c.column +
                     "); CREATE TABLE dst(id INTEGER PRIMARY KEY, v " + c.column +
                     "); INSERT INTO src VALUES (1, " + c.value + ");");
    return testing::RoundTripOutcome(db.Database(), "src", "dst", [&] {
        return db.Scalar("SELECT typeof(v) || ' ' || quote(v) FROM dst");
    });
}

TEST(SqliteRoundTrip, ValuesThatDoNotComeBack) {
    const std::vector<TChangedValue> cases = {
        // The literal doubles a number sign and writes a control character c as "#" and the
        // character 48 + c inside the quotes; SQLite takes those as plain characters.
        {"number sign", "TEXT", "'a#1'", "text 'a##1'"},
        {"tab", "TEXT", "'a' || char(9) || 'b'", "text 'a#9b'"},
        {"line feed", "TEXT", "'a' || char(10) || 'b'", "text 'a#:b'"},
        {"carriage return", "TEXT", "'a' || char(13) || 'b'", "text 'a#=b'"},
        // The runner ends the statement at the first ";" of a line, inside quotes too: the
        // statement stops inside the literal.
        {"semicolon", "TEXT", "'a;b'", "error: unrecognized token: \"'a\" | Error on line 3"},
        // Dates, times and truth values are written in double quotes in the short formats; an
        // identifier that names no column is taken by SQLite as a string, so the text is stored.
        {"date", "DATE", "'1970-03-05'", "text '3/5/70'"},
        {"time", "TIME", "'14:05:09'", "text '2:05:09 pm'"},
        {"timestamp", "TIMESTAMP", "'2024-01-31 14:05:09'", "text '1/31/24 2:05:09 pm'"},
        {"midnight", "TIMESTAMP", "'2024-01-31 00:00:00'", "text '1/31/24'"},
        {"boolean true", "BOOLEAN", "1", "text 'T'"},
        {"boolean false", "BOOLEAN", "0", "text 'F'"},
        // Floating values are written with at most 15 significant digits.
        {"more than 15 digits", "DOUBLE", "0.1 + 0.2", "real 0.3"},
        {"third", "DOUBLE", "1.0 / 3", "real 0.333333333333333"},
        // The largest double, rounded to 15 digits toward zero so that it stays finite.
        {"largest double", "DOUBLE", "1.7976931348623157e308", "real 1.79769313486231e+308"},
        // A decimal column keeps four decimals.
        {"more than 4 decimals", "NUMERIC(12,6)", "1.234567", "real 1.2346"},
    };
    for (const TChangedValue& c : cases) {
        EXPECT_EQ(Outcome(c), c.outcome) << c.what;
    }
}

}  // namespace
}  // namespace kestrow
