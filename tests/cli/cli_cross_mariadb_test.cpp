// Rows moved between MariaDB and the other engines by kestrow-cli, both ways: a MariaDB table
// written with --dialect postgres and --dialect sqlite and run into those engines, and the copies
// written back with --dialect mysql and run into MariaDB, each leg compared value by value with
// the rows it started from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "sources/engine/pg_test_server.h"
#include "tests/cli/pg_rows.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

// Every column kind both ways. No text holds a NUL byte: PostgreSQL's texts cannot.
const char* const kMariaDbTable =
    "(id BIGINT PRIMARY KEY, i BIGINT, r DOUBLE, n DECIMAL(30,10),"
    " t LONGTEXT CHARACTER SET utf8mb4, b LONGBLOB, f BOOLEAN, d DATE, dt DATETIME(6),"
    " ts TIMESTAMP(6) NULL)";

std::string HardRows() {
    std::string ascii, bytes;
    for (int c = 1; c < 128; ++c) ascii.push_back(static_cast<char>(c));
    for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c));
    return "INSERT INTO crossing VALUES"
           "(1, -9223372036854775808, 0.1, -12345678901234567890.0123456789, X'" +
           HexDigits(ascii) + "', X'" + HexDigits(bytes) +
           "', TRUE, '0001-01-01', '0001-01-01 00:00:00.000001', '1970-01-01 00:00:01.000000'),"
           "(2, 9223372036854775807, 5e-324, 0.0000000001, "
           "'back\\\\slash '' quote \" ; /* -- \\n', X'', FALSE, '9999-12-31', "
           "'9999-12-31 23:59:59.999999', '2038-01-19 03:14:07.999999'),"
           "(3, 0, 1.7976931348623157e308, 0, 'caf\xc3\xa9 \xf0\x9f\x98\x80 \xe4\xb8\xad', X'00', "
           "NULL, '2024-02-29', '2024-02-29 12:34:56.123456', '2024-02-29 12:34:56.000000'),"
           "(4, -1, -2.2250738585072014e-308, 99999999999999999999.9999999999, '', NULL, TRUE, "
           "NULL, NULL, NULL),"
           "(5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)";
}

// The columns as each engine prints them: texts and blobs in upper-case hex.
const char* const kMariaDbSelect =
    "SET time_zone = '+00:00'; SELECT id, i, r, n, HEX(t), HEX(b), f, d, dt, ts FROM %s "
    "ORDER BY id";
// convert_to gives the UTF-8 bytes of the text, so the hex matches what MariaDB's HEX(t) prints
// for a utf8mb4 column.
const char* const kPgSelect =
    "SELECT id, i, r, n, upper(encode(convert_to(t, 'UTF8'), 'hex')), upper(encode(b, 'hex')), f, "
    "d, dt, ts FROM crossing ORDER BY id";
// SQLite's hex() turns NULL into an empty string, so the CASE keeps a NULL apart from an empty
// text or blob.
const char* const kSqliteSelect =
    "SELECT id, i, r, n, CASE WHEN t IS NULL THEN NULL ELSE hex(t) END, "
    "CASE WHEN b IS NULL THEN NULL ELSE hex(b) END, f, d, dt, ts FROM crossing ORDER BY id";

// One kind for each selected column, in the order id, i, r, n, t, b, f, d, dt, ts. Only n's kind
// varies, because only the SQLite leg cannot keep a decimal exactly.
std::vector<TValueKind> Kinds(TValueKind decimal) {
    return {TValueKind::Exact,   TValueKind::Exact,   TValueKind::Real,
            decimal,             TValueKind::Exact,   TValueKind::Exact,
            TValueKind::Boolean, TValueKind::Exact,   TValueKind::Instant,
            TValueKind::Instant};
}

class MariaDbCrossEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(mariaDbPassword, mariaDb.password);
        WriteBytes(pgPassword, pg.password);
        WriteBytes(aliases, "[MDB]\nDRIVER=MARIADB\nSERVER NAME=127.0.0.1\nPORT=" + mariaDb.port +
                                "\nDATABASE NAME=" + mariaDb.database + "\nUSER NAME=" +
                                mariaDb.user + "\n" + PgTestAliasText(pg) +
                                "[LITE]\nDRIVER=SQLITE\nPATH=" + lite + "\n");
        MariaDbExecAsRoot("DROP TABLE IF EXISTS crossing, crossing_back; CREATE TABLE crossing" +
                          std::string(kMariaDbTable) + ";" + HardRows());
        // The PostgreSQL table is dropped here and made by each test that needs it, with the
        // column types that test chooses.
        PgExecAsSuperuser("DROP TABLE IF EXISTS crossing");
    }

    // A kestrow-cli command on the alias, logged in to it.
    TProgramRun Cli(const std::string& command, const std::string& alias,
                    const std::string& arguments) const {
        // For LITE the MariaDB password file is still read, but no --user is passed, because user
        // comes out empty.
        const std::string& password = alias == "PG" ? pgPassword : mariaDbPassword;
        const std::string user = alias == "PG" ? pg.user : alias == "MDB" ? mariaDb.user : "";
        return RunProgram(dir, "KESTROW_PASSWORD=\"$(cat " + ShellQuote(password) + ")\" " +
                                   KESTROW_CLI + " --aliases " + ShellQuote(aliases) + " " +
                                   command + " --alias " + alias +
                                   (user.empty() ? "" : " --user " + user) + " " + arguments);
    }
    // The table of the alias written as a script for `as` in the dialect, then run on the alias
    // `into`.
    void Move(const std::string& from, const std::string& table, const std::string& as,
              const std::string& dialect, const std::string& into) const {
        // Both steps go through kestrow-cli, generate and then exec, and each call overwrites the
        // same script file.
        const TProgramRun generated = Cli("generate", from, "--table " + table + " --as " + as +
                                                    " --dialect " + dialect + " --output " +
                                                    ShellQuote(script));
        // A fatal assertion in a void helper ends only Move itself, so the tests wrap each call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        const TProgramRun ran = Cli("exec", into, ShellQuote(script));
        ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    }
    std::vector<TCells> MariaDbRows(const std::string& table) const {
        std::string select = kMariaDbSelect;
        // The same select serves crossing and crossing_back: the table name replaces the single
        // %s.
        select.replace(select.find("%s"), 2, table);
        // The select sets time_zone to +00:00 first, so TIMESTAMP values print in UTC whatever the
        // server's own zone is.
        const TProgramRun read =
            RunProgram(dir, "mariadb --no-defaults --socket=" + ShellQuote(mariaDb.socket) +
                                " -uroot -N -B -e " + ShellQuote(select) + " " +
                                ShellQuote(mariaDb.database));
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return BatchRows(read.out);
    }

    // dir is declared first because the file paths after it are built from it, and members are
    // initialized in the order they are declared.
    TempDir dir;
    std::string aliases = dir.File("aliases.conf");
    std::string script = dir.File("script.sql");
    std::string lite = dir.File("lite.db");
    std::string mariaDbPassword = dir.File("mariadb.password");
    std::string pgPassword = dir.File("pg.password");
    TMariaDbTestServer mariaDb = MariaDbTestServer();
    TPgTestServer pg = PgTestServer();
};

TEST_F(MariaDbCrossEngine, ToPostgreSqlAndBack) {
    // numeric(30,10) on PostgreSQL matches DECIMAL(30,10), so n is compared exactly on this leg.
    const std::vector<TValueKind> kinds = Kinds(TValueKind::Exact);
    const auto expected = CanonicalRows(MariaDbRows("crossing"), kinds);
    // The five rows of HardRows, read and put into canonical form before anything moves.
    ASSERT_EQ(expected.size(), 5u);
    PgExecAsSuperuser(
        "CREATE TABLE crossing(id bigint PRIMARY KEY, i bigint, r float8, n numeric(30,10), "
        "t text, b bytea, f boolean, d date, dt timestamp(6), ts timestamptz(6));"
        "ALTER TABLE crossing OWNER TO " + pg.user);
    ASSERT_NO_FATAL_FAILURE(Move("MDB", "crossing", "crossing", "postgres", "PG"));
    EXPECT_EQ(CanonicalRows(PgRows(kPgSelect), kinds), expected);

    // crossing_back has the same definition as the original table, so its rows must equal the rows
    // read before the first move.
    MariaDbExecAsRoot("CREATE TABLE crossing_back" + std::string(kMariaDbTable));
    ASSERT_NO_FATAL_FAILURE(Move("PG", "crossing", "crossing_back", "mysql", "MDB"));
    EXPECT_EQ(CanonicalRows(MariaDbRows("crossing_back"), kinds), expected);
}

// SQLite keeps a decimal as the nearest INTEGER or REAL: a decimal it cannot hold exactly stops
// the run, naming the record and the field; the others cross.
TEST_F(MariaDbCrossEngine, ToSqliteAndBack) {
    // Row 1's n, -12345678901234567890.0123456789, has 30 significant digits: it is neither a
    // 64-bit integer nor an exact double, so the run must refuse it.
    const TProgramRun refused =
        Cli("generate", "MDB", "--table crossing --as crossing --dialect sqlite --output " +
                                   ShellQuote(script));
    EXPECT_NE(refused.exitCode, 0);
    ExpectNamesFieldAndRecord(refused.err, "field n", 1);
    // The new values are ones SQLite holds exactly: -1234567.5 and 0.25 are exact binary
    // fractions, and 9007199254740992, which is 2^53, is a whole number that fits 64 bits. Row 3
    // keeps 0 and row 5 keeps NULL.
    MariaDbExecAsRoot(
        "UPDATE crossing SET n = CASE id WHEN 1 THEN -1234567.5 WHEN 2 THEN 0.25"
        " WHEN 4 THEN 9007199254740992 ELSE n END");

    // Numeric compares n by value, since SQLite hands back an INTEGER or a REAL rather than the
    // decimal text.
    const std::vector<TValueKind> kinds = Kinds(TValueKind::Numeric);
    // The expected rows are read after the UPDATE, so they hold the values that can cross.
    const auto expected = CanonicalRows(MariaDbRows("crossing"), kinds);
    SqliteFile(lite).Exec(
        "CREATE TABLE crossing(id INTEGER PRIMARY KEY, i INTEGER, r REAL, n NUMERIC(30,10), "
        "t TEXT, b BLOB, f BOOLEAN, d DATE, dt DATETIME, ts TIMESTAMP)");
    ASSERT_NO_FATAL_FAILURE(Move("MDB", "crossing", "crossing", "sqlite", "LITE"));
    EXPECT_EQ(CanonicalRows(SqliteFile(lite).Rows(kSqliteSelect), kinds), expected);

    MariaDbExecAsRoot("CREATE TABLE crossing_back" + std::string(kMariaDbTable));
    // The second leg starts from the SQLite copy, so a value changed on the way there would show
    // up as a mismatch against the original rows too.
    ASSERT_NO_FATAL_FAILURE(Move("LITE", "crossing", "crossing_back", "mysql", "MDB"));
    EXPECT_EQ(CanonicalRows(MariaDbRows("crossing_back"), kinds), expected);
}

}  // namespace
