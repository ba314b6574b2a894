// Statements of a script that begin or end a transaction: refused inside the script's own
// transaction, and a transaction the script leaves open is told.
#include <gtest/gtest.h>

#include "script/sql_script.h"
#include "script/transaction_control.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;

// One text for TransactionControlOf, with the step and upper-case keyword it should report; the
// keyword is "" whenever the step is None.
struct ControlCase {
    const char* sql;
    TTransactionStep step;
    const char* keyword;
};

// Only the first keyword after blanks and comments counts, and it comes back upper case ("  commit
// transaction" gives "COMMIT"). A rollback to a savepoint, in any spelling, is None because it
// does not end the transaction. "START" alone is None, and "INSERT ...; COMMIT" is None because
// COMMIT is not first. An unclosed block comment hides the COMMIT inside it.
TEST(TransactionControl, LeadingKeywordsPastBlanksAndComments) {
    using enum TTransactionStep;
    const ControlCase cases[] = {
        {"COMMIT", Ends, "COMMIT"},
        {"  commit transaction", Ends, "COMMIT"},
        {"End", Ends, "END"},
        {"-- done\n\tROLLBACK", Ends, "ROLLBACK"},
        {"/* a */ /* b */rollback work", Ends, "ROLLBACK"},
        {"ROLLBACK TO sp", None, ""},
        {"rollback transaction to savepoint sp", None, ""},
        {"ROLLBACK /* x */ WORK -- y\n TO sp", None, ""},
        {"abort", Ends, "ABORT"},
        {"PREPARE TRANSACTION 'x'", Ends, "PREPARE TRANSACTION"},
        {"PREPARE p AS SELECT 1", None, ""},
        {"begin immediate", Begins, "BEGIN"},
        {"START TRANSACTION", Begins, "START TRANSACTION"},
        {"START", None, ""},
        {"SAVEPOINT sp", Savepoint, "SAVEPOINT"},
        {"RELEASE sp", None, ""},
        {"SELECT 'COMMIT'", None, ""},
        {"INSERT INTO t VALUES (1); COMMIT", None, ""},
        {"CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1", None, ""},
        {"ENDING", None, ""},
        {"-- COMMIT", None, ""},
        {"/* unclosed COMMIT", None, ""},
        // PostgreSQL nests block comments, SQLite does not: either reading that finds a
        // transaction step counts.
        {"/* a /* b */ COMMIT", Ends, "COMMIT"},
        {"/* a /* b */ c */ COMMIT", Ends, "COMMIT"},
        {"", None, ""},
    };
    for (const ControlCase& c : cases) {
        // Puts the SQL into any failure message, so the failing row of the table can be found.
        SCOPED_TRACE(c.sql);
        const TTransactionControl control = TransactionControlOf(c.sql);
        EXPECT_EQ(control.step, c.step);
        EXPECT_EQ(control.keyword, c.keyword);
    }
}

// One key column is enough, because KeptIds only needs to show which inserted rows survived.
constexpr const char* kIdTable = "CREATE TABLE t(id INTEGER PRIMARY KEY);";

std::string KeptIds(const SqliteFixture& fixture) {
    // group_concat over no rows gives NULL, and coalesce turns that into "", so an empty table
    // compares equal to "". The inner ORDER BY gives the ids in ascending order, as in "1,3".
    return fixture.Scalar("SELECT coalesce(group_concat(id), '') FROM (SELECT id FROM t ORDER BY id)");
}

TEST(ScriptTransaction, OwnTransactionRefusesTheScriptsTransactionSteps) {
    const std::pair<const char*, const char*> steps[] = {
        {"COMMIT;", "COMMIT"},
        {"end transaction;", "END"},
        {"/* undo */ Rollback;", "ROLLBACK"},
        {"BEGIN;", "BEGIN"},
    };
    for (const auto& [statement, keyword] : steps) {
        SCOPED_TRACE(statement);
        // A fresh database for each step, so rows and transaction state do not carry over from the
        // step before.
        SqliteFixture fixture(kIdTable);
        TSQLScript script(fixture.Database());
        script.SetSQL(TScriptText(std::string("INSERT INTO t VALUES (1);\n\n") + statement +
                                  "\nINSERT INTO t VALUES (2);"));
        // With the run as one transaction, the refusal is expected to undo the INSERT before it as
        // well, so KeptIds is "".
        script.SetTransaction(true);
        try {
            script.ExecSQL();
            FAIL() << "the run succeeded";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), std::string(keyword) +
                                           " is refused in a script run as one transaction: the "
                                           "whole script is rolled back. Error on line 2");
        }
        // The run's own transaction is rolled back, not left behind: the connection has none open
        // and the script does not report one.
        EXPECT_FALSE(fixture.Database().InTransaction());
        EXPECT_FALSE(script.LeftTransactionOpen());
        EXPECT_EQ(KeptIds(fixture), "");
    }
}

// Savepoint statements are not refused inside the run's transaction. ROLLBACK TO s undoes row 2,
// and the commit at the end keeps rows 1 and 3.
TEST(ScriptTransaction, SavepointsInsideTheOwnTransactionAreKept) {
    SqliteFixture fixture(kIdTable);
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("INSERT INTO t VALUES (1);\nSAVEPOINT s;\nINSERT INTO t VALUES (2);\n"
                              "ROLLBACK TO s;\nRELEASE s;\nINSERT INTO t VALUES (3);"));
    script.SetTransaction(true);
    script.ExecSQL();
    EXPECT_FALSE(fixture.Database().InTransaction());
    EXPECT_EQ(KeptIds(fixture), "1,3");
}

// Without a transaction of the run's own the script's steps run; one left open is told, and the
// connection keeps it.
TEST(ScriptTransaction, ATransactionLeftOpenIsTold) {
    struct Case {
        const char* script;
        bool fails;
        bool leftOpen;
        std::int64_t beganLine;
    };
    // In the fourth case the failing INSERT does not end the transaction that BEGIN opened, so it
    // is reported as left open even though ExecSQL throws.
    const Case cases[] = {
        {"BEGIN;\nINSERT INTO t VALUES (1);", false, true, 0},
        {"BEGIN;\nINSERT INTO t VALUES (1);\nCOMMIT;", false, false, 0},
        {"INSERT INTO t VALUES (1);\nSAVEPOINT s;\nINSERT INTO t VALUES (2);", false, true, 1},
        {"BEGIN;\nINSERT INTO nowhere VALUES (1);", true, true, 0},
        {"INSERT INTO t VALUES (1);", false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SqliteFixture fixture(kIdTable);
        TSQLScript script(fixture.Database());
        script.SetSQL(TScriptText(c.script));
        if (c.fails) {
            EXPECT_THROW(script.ExecSQL(), EDatabaseError);
        } else {
            script.ExecSQL();
        }
        EXPECT_EQ(script.LeftTransactionOpen(), c.leftOpen);
        // The connection's real state must match the flag: a transaction the script leaves open is
        // not rolled back for it.
        EXPECT_EQ(fixture.Database().InTransaction(), c.leftOpen);
        EXPECT_EQ(script.BeganTransactionLine(), c.beganLine);
    }
}

// A transaction that was open before the run is not the script's doing; ending it is the user's
// choice.
TEST(ScriptTransaction, ATransactionOpenBeforeTheRunIsTheUsers) {
    SqliteFixture fixture(kIdTable);
    fixture.Database().Open();
    // The transaction is open before the script exists, so the run does not start one of its own.
    // It then reports nothing left open, and in the second run COMMIT is accepted even though
    // SetTransaction is still true. That COMMIT keeps both rows, giving "1,2".
    fixture.Database().StartTransaction();
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("INSERT INTO t VALUES (1);"));
    script.SetTransaction(true);
    script.ExecSQL();
    EXPECT_FALSE(script.LeftTransactionOpen());
    script.SetSQL(TScriptText("INSERT INTO t VALUES (2);\nCOMMIT;"));
    script.ExecSQL();
    EXPECT_FALSE(fixture.Database().InTransaction());
    EXPECT_EQ(KeptIds(fixture), "1,2");
}

}  // namespace
}  // namespace kestrow
