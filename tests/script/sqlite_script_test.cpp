// Scripts run on a real SQLite file.
#include <gtest/gtest.h>

#include "script/sql_script.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;

// An id key, so a repeated id makes an insert fail, and a text column for the literal tests.
constexpr const char* kNamesTable = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);";

// The run's failure, or an empty text when it succeeds.
std::string RunScript(SqliteFixture& fixture, const std::string& text, bool transaction) {
    // Catching Exception turns any failure into its message, which the cases compare as text; an
    // empty result means success.
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText(text));
    script.SetTransaction(transaction);
    try {
        script.ExecSQL();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

std::string Ids(const SqliteFixture& fixture) {
    // Same form as above: "" for an empty table, and ids in ascending order.
    return fixture.Scalar("SELECT coalesce(group_concat(id, ','), '') FROM (SELECT id FROM t ORDER BY id)");
}

TEST(SqliteScript, FailureInTheThirdStatementWithAndWithoutTransaction) {
    const std::string text =
        "INSERT INTO t VALUES (1, 'a');\n"
        "INSERT INTO t\n  VALUES (2, 'b');\n"
        "INSERT INTO t VALUES (1, 'again');\n"
        "INSERT INTO t VALUES (4, 'd');\n";
    for (const bool transaction : {true, false}) {
        SCOPED_TRACE(transaction ? "transaction" : "no transaction");
        SqliteFixture fixture(kNamesTable);
        TSQLScript script(fixture.Database());
        script.SetSQL(TScriptText(text));
        script.SetTransaction(transaction);
        try {
            script.ExecSQL();
            FAIL() << "the run succeeded";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Message(), "UNIQUE constraint failed: t.id");
            // Two entries: the engine's own error, carrying SQLITE_CONSTRAINT and the extended
            // SQLITE_CONSTRAINT_PRIMARYKEY, then one more entry with NativeError 3 whose message
            // names the failing statement's line.
            ASSERT_EQ(e.ErrorCount(), 2);
            EXPECT_EQ(e.Errors()[0].ErrorCode, SQLITE_CONSTRAINT);
            EXPECT_EQ(e.Errors()[0].NativeError, SQLITE_CONSTRAINT_PRIMARYKEY);
            EXPECT_EQ(e.Errors()[1].NativeError, 3);
            EXPECT_EQ(e.Errors()[1].Message, "Error on line 3");
        }
        EXPECT_FALSE(fixture.Database().InTransaction());
        // With the transaction, the first two inserts are rolled back (""); without it they stay
        // ("1,2"). In both cases the statement with id 4 never runs.
        EXPECT_EQ(Ids(fixture), transaction ? "" : "1,2");
    }
}

TEST(SqliteScript, CommitsTheTransactionAtTheEnd) {
    SqliteFixture fixture(kNamesTable);
    // Both inserts stay and no transaction is left open, so the run's transaction was committed at
    // the end.
    EXPECT_EQ(RunScript(fixture, "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');", true), "");
    EXPECT_FALSE(fixture.Database().InTransaction());
    EXPECT_EQ(Ids(fixture), "1,2");
}

struct EndToEndCase {
    const char* name;
    std::string script;
    std::string error;
    std::string ids;  // the table afterwards
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << c.name;
}

class SqliteScriptCases : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(SqliteScriptCases, RunAsTheLinesSay) {
    SqliteFixture fixture(kNamesTable);
    // Runs without a transaction, so the ids show which statements ran before the run stopped.
    EXPECT_EQ(RunScript(fixture, GetParam().script, false), GetParam().error);
    EXPECT_EQ(Ids(fixture), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqliteScriptCases,
    ::testing::Values(
        EndToEndCase{"EmptyText", "", "No SQL statement available", ""},
        EndToEndCase{"BlankLinesOnly", "\n  \n\n", "List index out of bounds (-1)", ""},
        // "B; C" reaches the engine as one text: it is refused whole, never run in part.
        EndToEndCase{"TwoStatementsInOneText",
                     "INSERT INTO t VALUES (1, 'a'); INSERT INTO t VALUES (2, 'b'); "
                     "INSERT INTO t VALUES (3, 'c');",
                     "The text holds more than one SQL statement. Error on line 0", "1"},
        // A ";" inside a literal cuts it open; the run stops at that piece.
        EndToEndCase{"SemicolonInALiteral",
                     "INSERT INTO t VALUES (1, 'x;y');\nINSERT INTO t VALUES (2, 'b');",
                     "unrecognized token: \"'x\"", ""},
        EndToEndCase{"RowsOfASelectAreIgnored",
                     "INSERT INTO t VALUES (1, 'a');\nSELECT * FROM t;\nINSERT INTO t VALUES (2, 'b');",
                     "", "1,2"},
        EndToEndCase{"CommentAfterTheLastStatement",
                     "INSERT INTO t VALUES (1, 'a');\n-- the end\n", "", "1"},
        EndToEndCase{"MultiLineLiteralKeptAsTyped",
                     "INSERT INTO t VALUES (1, 'two  \n\n  lines');\n", "", "1"},
        // The engine's own parameter forms have no value either.
        EndToEndCase{"QuestionMark", "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, ?);",
                     "No value for parameter '?'. Error on line 1", "1"},
        EndToEndCase{"NumberedParameter", "INSERT INTO t VALUES (?5, 'a');",
                     "No value for parameter '?5'. Error on line 0", ""},
        EndToEndCase{"AtParameter", "INSERT INTO t VALUES (1, @name);",
                     "No value for parameter '@name'. Error on line 0", ""},
        EndToEndCase{"DollarParameter", "INSERT INTO t\nVALUES ($id, 'a');",
                     "No value for parameter '$id'. Error on line 1", ""}));

// Reads the stored value back: the blanks and empty line inside the literal reach the table byte
// for byte.
TEST(SqliteScript, MultiLineLiteralArrivesAsTyped) {
    SqliteFixture fixture(kNamesTable);
    EXPECT_EQ(RunScript(fixture, "INSERT INTO t VALUES (1, 'two  \n\n  lines');", false), "");
    EXPECT_EQ(fixture.Scalar("SELECT name FROM t"), "two  \n\n  lines");
}

TEST(SqliteScript, EngineErrorOfAFailedStatementCarriesItsLine) {
    SqliteFixture fixture(kNamesTable);
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("INSERT INTO t VALUES (1, 'a');\n\nINSERT INTO nowhere VALUES (2);"));
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), "no such table: nowhere");
        EXPECT_EQ(e.Errors().back().Message, "Error on line 2");
    }
}

}  // namespace
}  // namespace kestrow
