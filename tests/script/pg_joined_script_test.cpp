// Inside a transaction plain statements travel many to one message; the failing one must still
// be named exactly, and nothing after it may run.
#include <gtest/gtest.h>

#include "pg_script_fixture.h"
#include "script_helpers.h"

namespace kestrow {
namespace {

using testing::PgExecAsSuperuser;
using testing::ScriptFailure;

class PgJoinedScript : public testing::PgScriptTest {
  protected:
    void SetUp() override {
        PgScriptTest::SetUp();
        CreateAsSuperuser(
            "DROP TABLE IF EXISTS joined_t; CREATE TABLE joined_t(id int PRIMARY KEY, name text)");
    }
    static std::string Count() { return PgExecAsSuperuser("SELECT count(*) FROM joined_t"); }
};

// The server reads a whole message before running any of it, so a syntax error comes before
// any answer; its place in the text names the statement. Texts of several bytes per character
// before it must not shift that place.
TEST_F(PgJoinedScript, SyntaxErrorNamesItsOwnStatement) {
    for (const int failing : {0, 1, 100, 255, 256, 400}) {
        std::string script;
        for (int i = 0; i < 500; ++i) {
            script += i == failing ? "INSERT INTO joined_t VALUES (" + std::to_string(i) + ", 'x' 'y');\n"
                                   : "INSERT INTO joined_t VALUES (" + std::to_string(i) +
                                         ", 'Zoë €');\n";
        }
        SCOPED_TRACE("statement " + std::to_string(failing));
        EXPECT_EQ(ScriptFailure(database, script, true),
                  "syntax error at or near \"'y'\" | Error on line " + std::to_string(failing));
        EXPECT_EQ(Count(), "0");
    }
}

// Statements that cannot share a message run alone, in their place; once the script commits
// the transaction that was open before the run, each later statement commits on its own.
TEST_F(PgJoinedScript, StatementsRunAloneInTheirPlace) {
    database.Open();
    database.StartTransaction();
    const std::string script =
        "INSERT INTO joined_t VALUES (1, 'a');\n"
        "COMMIT;\n"
        "INSERT INTO joined_t VALUES (2, $$b$$);\n"
        "INSERT INTO joined_t VALUES (3, 'c');\n"
        "INSERT INTO joined_t VALUES (1, 'again');\n"
        "INSERT INTO joined_t VALUES (5, 'e');\n";
    EXPECT_EQ(ScriptFailure(database, script, false),
              "duplicate key value violates unique constraint \"joined_t_pkey\" | Error on line 4");
    EXPECT_EQ(PgExecAsSuperuser("SELECT string_agg(id::text, ',' ORDER BY id) FROM joined_t"),
              "1,2,3");
}

// A transaction the script begins itself joins its statements from the BEGIN on: a failure deep
// inside names its own line and loses the whole transaction; what ran before the BEGIN stays, and
// after the COMMIT each statement commits alone again.
TEST_F(PgJoinedScript, TheScriptsOwnTransactionJoinsItsStatements) {
    database.Open();
    std::string script = "INSERT INTO joined_t VALUES (1000, 'before');\nBEGIN;\n";
    for (int i = 0; i < 600; ++i) {
        script += "INSERT INTO joined_t VALUES (" + std::to_string(i == 450 ? 1000 : i) + ", 'x');\n";
    }
    script += "COMMIT;\n";
    EXPECT_EQ(ScriptFailure(database, script, false),
              "duplicate key value violates unique constraint \"joined_t_pkey\" | Error on line 452");
    EXPECT_EQ(Count(), "1");
    // The failed transaction stays on the connection until its owner ends it.
    ASSERT_TRUE(database.InTransaction());
    database.Rollback();

    const std::string committed =
        "BEGIN;\nINSERT INTO joined_t VALUES (1, 'a');\nINSERT INTO joined_t VALUES (2, 'b');\n"
        "COMMIT;\nINSERT INTO joined_t VALUES (3, 'c');\nINSERT INTO joined_t VALUES (1, 'd');\n";
    EXPECT_EQ(ScriptFailure(database, committed, false),
              "duplicate key value violates unique constraint \"joined_t_pkey\" | Error on line 5");
    EXPECT_EQ(PgExecAsSuperuser("SELECT string_agg(id::text, ',' ORDER BY id) FROM joined_t"),
              "1,2,3,1000");
}

// A script has no data to give COPY FROM STDIN: the statement fails and names its line; the
// rows of COPY TO STDOUT are read and dropped like those of a SELECT.
TEST_F(PgJoinedScript, CopyInAScript) {
    for (const bool transaction : {true, false}) {
        SCOPED_TRACE(transaction ? "transaction" : "one by one");
        EXPECT_EQ(ScriptFailure(database,
                                "INSERT INTO joined_t VALUES (1, 'a');\n"
                                "COPY (SELECT * FROM joined_t) TO STDOUT;\n"
                                "COPY joined_t FROM STDIN;\n",
                                transaction),
                  "COPY from stdin failed: COPY FROM STDIN cannot read data in a script | "
                  "Error on line 2");
        EXPECT_EQ(Count(), transaction ? "0" : "1");
        PgExecAsSuperuser("DELETE FROM joined_t");
    }
}

TEST_F(PgJoinedScript, LongScriptCommitsWhole) {
    std::string script;
    for (int i = 0; i < 2000; ++i) {
        script += "INSERT INTO joined_t VALUES (" + std::to_string(i) + ", 'it''s -- not a comment');\n";
    }
    EXPECT_EQ(ScriptFailure(database, script, true), "");
    EXPECT_EQ(Count(), "2000");
    EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) FROM joined_t WHERE name = 'it''s -- not a comment'"),
              "2000");
}

}  // namespace
}  // namespace kestrow
