// PostgreSQL scripts that begin or end transactions themselves, or hold a NUL byte.
#include <gtest/gtest.h>

#include "generate/errors.h"
#include "pg_script_fixture.h"
#include "script/sql_script.h"
#include "script_helpers.h"

namespace kestrow {
namespace {

using testing::PgExecAsSuperuser;
using testing::ScriptFailure;

// Each test starts from tx_t holding the single row 0, rebuilt as superuser so rows left by an
// earlier test or run are gone.
class PgScriptTransaction : public testing::PgScriptTest {
  protected:
    void SetUp() override {
        PgScriptTest::SetUp();
        CreateAsSuperuser(
            "DROP TABLE IF EXISTS tx_t; CREATE TABLE tx_t(id int PRIMARY KEY); "
            "INSERT INTO tx_t VALUES (0)");
    }
    // Gives the ids in tx_t in ascending order joined by commas, such as "0,1,2", read through
    // PgExecAsSuperuser and not through the script's database.
    static std::string Ids() {
        return PgExecAsSuperuser("SELECT string_agg(id::text, ',' ORDER BY id) FROM tx_t");
    }
};

TEST_F(PgScriptTransaction, OwnTransactionRefusesTheScriptsTransactionSteps) {
    for (const char* step : {"COMMIT", "END", "ABORT", "ROLLBACK", "START TRANSACTION",
                             "PREPARE TRANSACTION 'tx'"}) {
        SCOPED_TRACE(step);
        const std::string script = std::string("INSERT INTO tx_t VALUES (1);\n") +
                                   "INSERT INTO tx_t VALUES (2);\n" + step +
                                   ";\nINSERT INTO tx_t VALUES (3);\n";
        // The keyword is the step cut before " '", so "PREPARE TRANSACTION 'tx'" gives "PREPARE
        // TRANSACTION". Steps without " '" get npos from find, and substr then keeps the whole
        // text.
        const std::string keyword = std::string(step).substr(0, std::string(step).find(" '"));
        EXPECT_EQ(ScriptFailure(database, script, true),
                  keyword +
                      " is refused in a script run as one transaction: the whole script is rolled "
                      "back. Error on line 2");
        // After the refusal, no transaction is left open on the database.
        EXPECT_FALSE(database.InTransaction());
        EXPECT_EQ(Ids(), "0");
    }
}

TEST_F(PgScriptTransaction, ATransactionLeftOpenIsTold) {
    TSQLScript script(database);
    script.SetSQL(TScriptText("INSERT INTO tx_t VALUES (1);\nBEGIN;\nINSERT INTO tx_t VALUES (2);"));
    script.ExecSQL();
    EXPECT_TRUE(script.LeftTransactionOpen());
    EXPECT_EQ(script.BeganTransactionLine(), 1);
    EXPECT_TRUE(database.InTransaction());
    // The rollback drops row 2 only. Row 1 was inserted before BEGIN and is kept, so the result is
    // "0,1".
    database.Rollback();
    EXPECT_EQ(Ids(), "0,1");

    // A script that both begins and commits its own transaction leaves nothing open, and its row
    // stays.
    script.SetSQL(TScriptText("BEGIN;\nINSERT INTO tx_t VALUES (2);\nCOMMIT;"));
    script.ExecSQL();
    EXPECT_FALSE(script.LeftTransactionOpen());
    EXPECT_EQ(Ids(), "0,1,2");
}

// Statements sent ahead of the one with the NUL byte still come first: their failure is the one
// told; without one, the NUL byte stops the run before its statement is sent.
TEST_F(PgScriptTransaction, ANulByteStopsTheRunBeforeItsStatement) {
    using namespace std::string_literals;
    // Both modes stop at the NUL line. They differ only in whether the earlier insert of 1
    // survives.
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "transaction" : "one by one");
        EXPECT_EQ(ScriptFailure(database,
                                "INSERT INTO tx_t VALUES (1);\nDELETE FROM tx_t\0 WHERE id = 1;\n"s,
                                transaction),
                  "The statement holds a NUL byte. Error on line 1");
        EXPECT_EQ(Ids(), transaction ? "0" : "0,1");
        EXPECT_EQ(ScriptFailure(database,
                                "INSERT INTO tx_t VALUES (0);\nDELETE FROM tx_t\0 WHERE id = 1;\n"s,
                                transaction),
                  "duplicate key value violates unique constraint \"tx_t_pkey\" | Error on line 0");
        // Removes every row but 0 before the next mode runs.
        PgExecAsSuperuser("DELETE FROM tx_t WHERE id <> 0");
    }
}

}  // namespace
}  // namespace kestrow
