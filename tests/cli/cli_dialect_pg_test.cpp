// Scripts written with --dialect postgres load back exactly through psql and kestrow-cli exec;
// values cross between SQLite and PostgreSQL; a value the target cannot hold stops the run with
// the complete statements before it in the file.
//
// What cannot cross, and what happens to it:
// - PostgreSQL to SQLite: NaN and -0 (an SQLite REAL keeps neither) and decimals that no SQLite
//   number holds exactly (0.12345678901234567890, 99999999999999999.5) end the run with an error
//   naming the field and the record; a whole decimal that fits 64 bits goes as an integer. A float4
//   arrives as the double nearest its shortest decimal text (3.4028235e38,
//   not 3.4028234663852886e38): the same float4, another double. A timestamptz arrives as text with
//   its offset (UTC), the same moment; a timetz keeps its text.
// - SQLite to PostgreSQL: a NUL in a text, or bytes that are not UTF-8, end the run with an error
//   naming the field and the record. An integer past 2^53 in a column read as a float arrives as
//   its digits. A decimal that SQLite keeps as a REAL arrives as that double's digits, rounded to
//   the column's scale by PostgreSQL (0.12345678901234568 becomes 0.12345678901234568000).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "tests/cli/pg_rows.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;
using enum TValueKind;

// The table on PostgreSQL: every type its driver tells apart, and two column names that need
// quotes. `name` is a fixed test name.
std::string PgEverything(const std::string& name) {
    return "SET client_min_messages TO warning; DROP TABLE IF EXISTS " + name + "; CREATE TABLE " +
           name +
           "(id int PRIMARY KEY, i2 int2, i4 int4, i8 int8, r float8, r4 float4,"
           " n numeric(38,20), s varchar(400), m text, b bytea, f boolean, d date, t time,"
           " tz timetz, ts timestamp, tsz timestamptz, \"order\" int, \"Two Words\" text);"
           " GRANT ALL ON " +
           name + " TO kestrow;";
}
const std::vector<TValueKind> kPgEverythingKinds = {Exact,   Exact, Exact, Exact,   Real,    Real4,
                                                    Numeric, Exact, Exact, Exact,   Boolean, Exact,
                                                    Exact,   Exact, Exact, Instant, Exact,   Exact};

std::string Utf8Text(int first, int last) {
    return "convert_from(decode('" + HexDigits(CodePoints(first, last)) + "', 'hex'), 'UTF8')";
}

// The hard values that SQLite can hold too.
std::string PgCrossingRows(const std::string& name) {
    return "INSERT INTO " + name +
           " VALUES"
           " (1, -32768, -2147483648, -9223372036854775808, 5e-324, 1.4e-45, 0.5, " +
           Utf8Text(1, 127) + ", " + Utf8Text(128, 255) + ", decode('" + HexDigits(AllBytes()) +
           "', 'hex'), false, '0001-01-01', '00:00:00', '00:00:00+15:59', '0001-01-01 00:00:00',"
           "  '0001-01-01 00:00:00+00', 1, 'x'),"
           " (2, 32767, 2147483647, 9223372036854775807, 2.2250738585072009e-308, 3.4028235e38,"
           "  123.25, ';', 'a' || chr(10) || '/' || chr(10) || 'b', '\\x', true, '9999-12-31',"
           "  '23:59:59.999999', '23:59:59.999999-15:59', '9999-12-31 23:59:59.999999',"
           "  '9999-12-31 00:00:00.999999+00', 2, ''),"
           " (3, 0, 0, 0, 'Infinity', 'Infinity', 42, 'it''s \"quoted\" `x` [y] $$ $q$',"
           "  'back\\slash -- /* :name :''name'' $1 ? @p' || chr(13) || chr(10) || 'end',"
           "  '\\x3b0a2f0a', NULL, '2024-02-29', '12:34:56.5', '12:34:56.789012+05:45',"
           "  '2024-02-29 12:34:56.123456', '2024-02-29 12:34:56.123456+02', NULL, 'y'),"
           " (4, NULL, 1, 1, '-Infinity', '-Infinity', 0, '', '', '\\x00', false, '1970-01-01',"
           "  '00:00:00.000001', '00:00:00-12', '1970-01-01 00:00:00.000001',"
           "  '1970-01-01 00:00:00.000001-03:30', -1, NULL),"
           " (5, -1, -1, -1, 0.30000000000000004, 0.1, 0.1, 'GO', chr(10) || '/' || chr(10),"
           "  '\\xff', true, NULL, NULL, NULL, NULL, NULL, 0, 'z'),"
           " (6, 1, 2, 3, 1.7976931348623157e308, 1, -0.000001, 'tab' || chr(9) || 'end',"
           "  '--' || chr(10) || ';', NULL, NULL, '2000-01-01', '12:00:00', '12:00:00+00',"
           "  '2000-01-01 12:00:00', '2000-01-01 12:00:00-08', 3, 'end;'),"
           " (7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
           "  NULL, NULL, NULL, NULL);";
}

// More hard values that only PostgreSQL holds: NaN, -0, decimals with 20 places at the limits.
std::string PgOnlyRows(const std::string& name) {
    return "INSERT INTO " + name +
           " (id, r, r4, n) VALUES"
           " (8, 'NaN', 'NaN', -99999999999999999.99999999999999999999),"
           " (9, '-0', '-0', 99999999999999999.99999999999999999999),"
           " (10, -5e-324, -1.4e-45, 0.00000000000000000001),"
           " (11, 1e-300, 1e-30, -0.12345678901234567890);";
}

// COPY text of a query, every row.
std::string PgCopy(const std::string& query) {
    TPgConnection connection = PgConnectAsSuperuser();
    std::unique_ptr<PGresult, decltype(&PQclear)> start(
        PQexec(connection.get(), ("COPY (" + query + ") TO STDOUT").c_str()), &PQclear);
    if (PQresultStatus(start.get()) != PGRES_COPY_OUT)
        throw std::runtime_error("COPY failed: " + std::string(PQerrorMessage(connection.get())));
    std::string text;
    char* buffer = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(connection.get(), &buffer, 0)) > 0) {
        text.append(buffer, static_cast<std::size_t>(length));
        PQfreemem(buffer);
    }
    while (PGresult* rest = PQgetResult(connection.get())) PQclear(rest);
    return text;
}

class PgRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(passwordFile, server.password);
        WriteBytes(aliases, PgTestAliasText(server) + "[LITE]\nDRIVER=SQLITE\nPATH=" + lite + "\n");
    }

    // kestrow-cli with the test login.
    TProgramRun Cli(const std::string& arguments) const {
        return RunProgram(dir, "KESTROW_PASSWORD=\"$(cat " + ShellQuote(passwordFile) + ")\" " +
                                   KESTROW_CLI + " --aliases " + ShellQuote(aliases) + " " +
                                   arguments);
    }
    // A script from the table of the alias (PG or LITE) into `script`, for the table `as`.
    TProgramRun Generate(const std::string& alias, const std::string& table, const std::string& as,
                         const std::string& dialect, const std::string& options = "") const {
        return Cli("generate --alias " + alias + (alias == "PG" ? " --user " + server.user : "") +
                   " --table " + table + " --as " + as + " --dialect " + dialect + " --output " +
                   ShellQuote(script) + " " + options);
    }

    // psql reading the script, or what `reader` makes of it on standard input.
    TProgramRun Psql(const std::string& reader = "") const {
        const std::string environment =
            "PGHOST=" + ShellQuote(server.host) + " PGPORT=" + server.port +
            " PGUSER=" + server.user + " PGDATABASE=" + server.database +
            " PGPASSWORD=\"$(cat " + ShellQuote(passwordFile) + ")\" ";
        const std::string psql = "psql -v ON_ERROR_STOP=1 -X -q";
        if (reader.empty()) return RunProgram(dir, environment + psql + " -f " + ShellQuote(script));
        return RunProgram(dir, reader + " " + ShellQuote(script) + " | " + environment + psql);
    }
    TProgramRun Exec(const std::string& options = "") const {
        return Cli("exec --alias PG --user " + server.user + " " + options + " " +
                   ShellQuote(script));
    }
    TProgramRun Sqlite3() const {
        return RunProgram(dir, "sqlite3 -bail " + ShellQuote(lite) + " < " + ShellQuote(script));
    }

    const TPgTestServer server = PgTestServer();
    TempDir dir;
    std::string passwordFile = dir.File("password");
    std::string aliases = dir.File("aliases.conf");
    std::string lite = dir.File("lite.db");
    std::string script = dir.File("script.sql");
};

// ---- PostgreSQL to PostgreSQL

class PgToPg : public PgRoundTrip {
  protected:
    void SetUp() override {
        PgRoundTrip::SetUp();
        PgExecAsSuperuser(PgEverything("rt_source") + PgCrossingRows("rt_source") +
                          PgOnlyRows("rt_source"));
    }
    static std::string Copy(const std::string& table) {
        return PgCopy("SELECT * FROM " + table + " ORDER BY id");
    }
};

TEST_F(PgToPg, EveryValueLoadsBackExactlyThroughEachRunner) {
    const TProgramRun generated = Generate("PG", "rt_source", "rt_target", "postgres");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::string expected = Copy("rt_source");
    ASSERT_EQ(CountOf(expected, "\n"), 11);

    for (const std::string runner : {"psql", "kestrow-cli exec", "--split shell"}) {
        SCOPED_TRACE(runner);
        PgExecAsSuperuser(PgEverything("rt_target"));
        const TProgramRun loaded =
            runner == "psql" ? Psql() : Exec(runner == "--split shell" ? runner : "");
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(Copy("rt_target"), expected);
    }
}

TEST_F(PgToPg, RowsPerStatement) {
    const std::string expected = Copy("rt_source");
    constexpr int kRows = 11;
    for (const int rows : {1, 2, kRows, kRows + 1}) {
        SCOPED_TRACE("--rows-per-statement " + std::to_string(rows));
        const TProgramRun generated = Generate("PG", "rt_source", "rt_target", "postgres",
                                               "--rows-per-statement " + std::to_string(rows));
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        EXPECT_EQ(CountOf(ReadBytes(script), "INSERT INTO"), (kRows + rows - 1) / rows);
        PgExecAsSuperuser(PgEverything("rt_target"));
        const TProgramRun loaded = Psql();
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(Copy("rt_target"), expected);
    }
}

// Transactions of two records; the third (records 5 and 6) meets a key the target already has.
// psql and kestrow-cli exec stop there: the first two transactions stay, nothing of the third
// does.
TEST_F(PgToPg, FailedTransactionLeavesTheCommittedOnes) {
    const TProgramRun generated = Generate("PG", "rt_source", "rt_target", "postgres",
                                           "--rows-per-statement 2 --transaction --commit-every 2");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::string text = ReadBytes(script);
    EXPECT_EQ(text.rfind("BEGIN;\r\n\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with(";\r\n\r\nCOMMIT;\r\n\r\n"));
    EXPECT_EQ(CountOf(text, "COMMIT;\r\n\r\nBEGIN;\r\n\r\n"), 5);

    // psql ends a script stopped on an error with 3, kestrow-cli with 1.
    for (const auto& [runner, exitCode] :
         {std::pair<std::string, int>{"psql", 3}, {"kestrow-cli exec", 1}}) {
        SCOPED_TRACE(runner);
        PgExecAsSuperuser(PgEverything("rt_target") +
                          "INSERT INTO rt_target (id, s) VALUES (5, 'already here');");
        const TProgramRun loaded = runner == "psql" ? Psql() : Exec();
        EXPECT_EQ(loaded.exitCode, exitCode) << loaded.out << loaded.err;
        EXPECT_NE(loaded.err.find("duplicate key"), std::string::npos) << loaded.err;
        EXPECT_EQ(PgExecAsSuperuser("SELECT string_agg(id::text, ',' ORDER BY id) FROM rt_target"),
                  "1,2,3,4,5");
        EXPECT_EQ(PgExecAsSuperuser("SELECT s FROM rt_target WHERE id = 5"), "already here");
        EXPECT_EQ(PgCopy("SELECT * FROM rt_target WHERE id < 5 ORDER BY id"),
                  PgCopy("SELECT * FROM rt_source WHERE id < 5 ORDER BY id"));
    }
}

// ---- Across engines

// The SQLite table "everything" as PostgreSQL types.
constexpr const char* kPgForSqliteEverything =
    "SET client_min_messages TO warning; DROP TABLE IF EXISTS rt_from_sqlite; CREATE TABLE "
    "rt_from_sqlite(id int8 PRIMARY KEY,"
    " i2 int2, i8 int8, r float8, n numeric(38,20), s varchar(400), m text, b bytea, f boolean,"
    " d date, t time, ts timestamp, \"order\" int8, \"Two Words\" text);"
    " GRANT ALL ON rt_from_sqlite TO kestrow;";
const std::vector<TValueKind> kSqliteEverythingKinds = {Exact, Exact, Exact, Real,    Numeric,
                                                        Exact, Exact, Exact, Boolean, Exact,
                                                        Exact, Exact, Exact, Exact};

// The PostgreSQL table as SQLite types; SQLite has no types with a time zone and keeps them as
// texts.
constexpr const char* kSqliteForPgEverything =
    "CREATE TABLE rt_from_pg(id INTEGER PRIMARY KEY, i2 SMALLINT, i4 INTEGER, i8 BIGINT,"
    " r DOUBLE, r4 REAL, n NUMERIC(38,20), s VARCHAR(400), m TEXT, b BLOB, f BOOLEAN, d DATE,"
    " t TIME, tz TEXT, ts TIMESTAMP, tsz TEXT, \"order\" INTEGER, \"Two Words\" TEXT);";

TEST_F(PgRoundTrip, SqliteToPostgres) {
    SqliteFile(lite).Exec(std::string(kSqliteEverything) + SqliteEverythingRows());
    const TProgramRun generated = Generate("LITE", "everything", "rt_from_sqlite", "postgres");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    PgExecAsSuperuser(kPgForSqliteEverything);
    const TProgramRun loaded = Psql();
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
    const auto expected = CanonicalRows(
        SqliteFile(lite).Rows("SELECT * FROM everything ORDER BY id"), kSqliteEverythingKinds);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSqliteEverythingRows));
    EXPECT_EQ(
        CanonicalRows(PgRows("SELECT * FROM rt_from_sqlite ORDER BY id"), kSqliteEverythingKinds),
        expected);
}

TEST_F(PgRoundTrip, PostgresToSqlite) {
    PgExecAsSuperuser(PgEverything("rt_to_sqlite") + PgCrossingRows("rt_to_sqlite"));
    const TProgramRun generated = Generate("PG", "rt_to_sqlite", "rt_from_pg", "sqlite");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    SqliteFile(lite).Exec(kSqliteForPgEverything);
    const TProgramRun loaded = Sqlite3();
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
    const auto expected =
        CanonicalRows(PgRows("SELECT * FROM rt_to_sqlite ORDER BY id"), kPgEverythingKinds);
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(CanonicalRows(SqliteFile(lite).Rows("SELECT * FROM rt_from_pg ORDER BY id"),
                            kPgEverythingKinds),
              expected);
}

// Integers past 2^53 from SQLite columns read as floats arrive as their digits.
TEST_F(PgRoundTrip, SqliteWideIntegersToPostgres) {
    SqliteFile(lite).Exec(kSqliteWideIntegers);
    const TProgramRun generated = Generate("LITE", "wide", "rt_wide", "postgres");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    PgExecAsSuperuser(
        "SET client_min_messages TO warning; DROP TABLE IF EXISTS rt_wide; CREATE TABLE rt_wide("
        "id int8 PRIMARY KEY, n numeric, d numeric, m numeric, u numeric, x numeric(20,0));"
        " GRANT ALL ON rt_wide TO kestrow;");
    const TProgramRun loaded = Psql();
    ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
    EXPECT_EQ(PgRows("SELECT * FROM rt_wide ORDER BY id"),
              SqliteFile(lite).Rows("SELECT * FROM wide ORDER BY id"));
}

// ---- Compressed output

// A value the target cannot hold far into the records: a compressed file decompresses to the
// complete transactions before it, and psql loads from it exactly what it loads from the plain
// file.
TEST_F(PgRoundTrip, CompressedOutputStoppedByAValueKeepsTheCompleteTransactions) {
    // Records of some 600 bytes: several megabytes before the bad one, so many compressed blocks.
    constexpr int kBadRecord = 9001;
    SqliteFile(lite).Exec(
        "CREATE TABLE big(id INTEGER PRIMARY KEY, note TEXT, amount REAL);"
        " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000)"
        " INSERT INTO big SELECT x, 'note ' || x || ' ' || hex(randomblob(300)), x / 3.0 FROM c;"
        " UPDATE big SET note = 'a' || char(0) || 'b' WHERE id = " +
        std::to_string(kBadRecord) + ";");
    struct Output {
        const char* name;
        const char* reader;  // empty: psql reads the file itself
    };
    const Output outputs[] = {
        {"script.sql", ""}, {"script.sql.gz", "zcat"}, {"script.sql.zst", "zstdcat"}};
    std::string plainRows;
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        script = dir.File(output.name);
        const TProgramRun generated =
            Generate("LITE", "big", "big_target", "postgres", "--transaction --commit-every 1000");
        EXPECT_EQ(generated.exitCode, 1) << generated.err;
        ExpectNamesFieldAndRecord(generated.err, "note", kBadRecord);
        PgExecAsSuperuser(
            "SET client_min_messages TO warning; DROP TABLE IF EXISTS big_target; CREATE TABLE "
            "big_target(id int8 PRIMARY KEY, note text, amount float8); GRANT ALL ON big_target "
            "TO " +
            server.user + ";");
        const TProgramRun loaded = Psql(output.reader);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) || ' ' || max(id) FROM big_target"),
                  "9000 9000");
        const std::string rows = PgCopy("SELECT * FROM big_target ORDER BY id");
        if (plainRows.empty()) plainRows = rows;
        EXPECT_TRUE(rows == plainRows);
    }
    PgExecAsSuperuser("DROP TABLE IF EXISTS big_target;");
}

// ---- Scripts cut as psql cuts them

// --split shell loads what psql -f loads: function bodies in dollar quotes, escape strings,
// comments holding colons and semicolons (nested ones too), texts with ";" and line breaks.
TEST_F(PgRoundTrip, ShellSplitLoadsWhatPsqlLoads) {
    WriteBytes(script,
               "SET client_min_messages TO warning;\n"
               "DROP TABLE IF EXISTS split_t; DROP FUNCTION IF EXISTS split_note(int);\n"
               "CREATE TABLE split_t(id int PRIMARY KEY, note text);\n"
               "-- see http://example.org/a:b; and :name\n"
               "CREATE FUNCTION split_note(n int) RETURNS text AS $body$\n"
               "  SELECT 'note; ' || n::text || $$ $x$; :y $$;\n"
               "$body$ LANGUAGE sql;\n"
               "/* nested /* comment; */ still; :z */\n"
               "INSERT INTO split_t VALUES (1, split_note(1)), (2, E'it\\'s;\\nhere'),\n"
               "  (3, 'a;b\r\nc:d');\n"
               "DO $$ BEGIN INSERT INTO split_t VALUES (4, 'from DO; :x'); END $$;\n"
               "INSERT INTO split_t VALUES (5, 'back\\slash'); -- last\n");
    const TProgramRun viaPsql = Psql();
    ASSERT_EQ(viaPsql.exitCode, 0) << viaPsql.out << viaPsql.err;
    const std::string expected = PgCopy("SELECT * FROM split_t ORDER BY id");
    ASSERT_EQ(CountOf(expected, "\n"), 5) << expected;
    for (const char* options : {"--split shell", "--split shell --transaction"}) {
        SCOPED_TRACE(options);
        PgExecAsSuperuser("DROP TABLE split_t; DROP FUNCTION split_note(int);");
        const TProgramRun loaded = Exec(options);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(PgCopy("SELECT * FROM split_t ORDER BY id"), expected);
    }
    // A parameter left in a statement is the server's to refuse; the error names the line where
    // the statement starts.
    WriteBytes(script, "SELECT 1;\n\nINSERT INTO split_t\n VALUES ($1, 'x');\n");
    const TProgramRun failed = Exec("--split shell");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("supplies 0 parameters"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("Error on line 2\n"), std::string::npos) << failed.err;
    PgExecAsSuperuser("DROP TABLE split_t; DROP FUNCTION split_note(int);");
}

// ---- Values the target cannot hold

// Nine records; record 7 holds a value the target cannot hold. The run fails naming the field and
// the record, and the file keeps what loads: the complete statements before it, or with
// --transaction the complete transactions.
TEST_F(PgRoundTrip, ValueTheTargetCannotHold) {
    struct Value {
        const char* name;
        const char* field;
        const char* sourceAlias;  // PG: the table rt_unheld; LITE: the table unheld
        const char* value;        // record 7's value of `field`, as SQL of the source
    };
    const Value values[] = {
        {"NUL in a PostgreSQL text", "note", "LITE", "'a' || char(0) || 'b'"},
        {"bytes that are not UTF-8 in a PostgreSQL text", "note", "LITE",
         "CAST(X'636166e9' AS TEXT)"},
        {"NaN in SQLite", "amount", "PG", "'NaN'"},
        {"-0 in SQLite", "amount", "PG", "'-0'"},
        {"a decimal no SQLite number holds", "amount_dec", "PG", "0.12345678901234567890"},
    };
    struct Shape {
        const char* options;
        int loaded;  // records that load back from the file
    };
    const Shape shapes[] = {
        {"", 6},
        {"--rows-per-statement 5", 5},
        {"--transaction --commit-every 4", 4},
        {"--rows-per-statement 3 --transaction --commit-every 3", 6},
        {"--transaction", 0},
    };
    const std::string definition =
        "(id int PRIMARY KEY, note text, amount float8,"
        " amount_dec numeric(38,20))";
    const std::string rows = "SELECT n, 'note ' || n, n + 0.5, n + 0.25";
    for (const Value& value : values) {
        SCOPED_TRACE(value.name);
        const bool fromPg = std::string(value.sourceAlias) == "PG";
        const std::string update = std::string("UPDATE ") + (fromPg ? "rt_unheld" : "unheld") +
                                   " SET " + value.field + " = " + value.value + " WHERE id = 7;";
        if (fromPg) {
            PgExecAsSuperuser(
                "SET client_min_messages TO warning; DROP TABLE IF EXISTS rt_unheld; CREATE TABLE "
                "rt_unheld" +
                definition + "; INSERT INTO rt_unheld " + rows +
                " FROM generate_series(1, 9) AS n; GRANT ALL ON rt_unheld TO kestrow;" + update);
        } else {
            std::filesystem::remove(lite);
            SqliteFile(lite).Exec("CREATE TABLE unheld" + definition +
                                  "; WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s"
                                  " WHERE n < 9) INSERT INTO unheld " +
                                  rows + " FROM s;" + update);
        }
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.options);
            const TProgramRun generated =
                Generate(value.sourceAlias, fromPg ? "rt_unheld" : "unheld", "unheld_target",
                         fromPg ? "sqlite" : "postgres", shape.options);
            EXPECT_EQ(generated.exitCode, 1) << generated.err;
            ExpectNamesFieldAndRecord(generated.err, value.field, 7);
            TProgramRun loaded;
            std::string count;
            if (fromPg) {
                std::filesystem::remove(lite);
                SqliteFile(lite).Exec("CREATE TABLE unheld_target" + definition + ";");
                loaded = Sqlite3();
                count = SqliteFile(lite).Scalar("SELECT count(*) FROM unheld_target");
            } else {
                PgExecAsSuperuser(
                    "SET client_min_messages TO warning; DROP TABLE IF EXISTS unheld_target; "
                    "CREATE TABLE unheld_target" +
                    definition + "; GRANT ALL ON unheld_target TO kestrow;");
                loaded = Psql();
                count = PgExecAsSuperuser("SELECT count(*) FROM unheld_target");
            }
            EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
            EXPECT_EQ(count, std::to_string(shape.loaded));
        }
    }
}

}  // namespace
