// Scripts run on PostgreSQL: one statement after another outside a transaction, many to a
// message inside one; a failure stops the run and names its line.
#include <gtest/gtest.h>

#include "generate/errors.h"
#include "pg_script_fixture.h"
#include "script_helpers.h"
#include "sources/engine/query.h"

namespace kestrow {
namespace {

using testing::PgExecAsSuperuser;
using testing::RunScript;
using testing::ScriptFailure;

class PgScript : public testing::PgScriptTest {
  protected:
    void SetUp() override {
        PgScriptTest::SetUp();
        CreateAsSuperuser(
            "DROP TABLE IF EXISTS script_t; DROP SEQUENCE IF EXISTS script_seq;"
            "CREATE TABLE script_t(id int PRIMARY KEY); INSERT INTO script_t VALUES (0);"
            "CREATE SEQUENCE script_seq");
    }
    static std::string Ids() {
        return PgExecAsSuperuser("SELECT string_agg(id::text, ',' ORDER BY id) FROM script_t");
    }
    // How many values the sequence has given out.
    static std::string SequenceUsed() {
        return PgExecAsSuperuser(
            "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM script_seq");
    }
    // Runs a script that must fail with an engine error; returns the error.
    EDBEngineError FailingRun(const std::string& script, bool transaction) {
        try {
            RunScript(database, script, transaction);
        } catch (const EDBEngineError& error) {
            return error;
        }
        ADD_FAILURE() << "the script ran through";
        return EDBEngineError("", {});
    }
};

// The error of the third statement: the server's message as it is, its SQL state, and the line
// where the statement ends as the last entry.
TEST_F(PgScript, FailureInTheThirdStatement) {
    const std::string oneLineEach =
        "INSERT INTO script_t VALUES (1);\n"
        "INSERT INTO script_t VALUES (2);\n"
        "INSERT INTO script_t VALUES (1/0);\n"
        "INSERT INTO script_t VALUES (4);\n";
    const std::string spread =
        "INSERT INTO script_t\n"
        "  VALUES (1);\n"
        "\n"
        "INSERT INTO script_t VALUES\n"
        "(2)\n"
        ";\n"
        "INSERT INTO script_t\n"
        "VALUES\n"
        "(1/0);\n"
        "INSERT INTO script_t VALUES (4);\n";
    struct Case {
        const std::string& script;
        bool transaction;
        int line;
        const char* ids;  // what the table holds afterwards
    };
    const std::vector<Case> cases = {
        {oneLineEach, true, 2, "0"},  // rolled back: as before the run
        {oneLineEach, false, 2, "0,1,2"},
        {spread, true, 8, "0"},
        {spread, false, 8, "0,1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + (c.transaction ? " (transaction)" : ""));
        PgExecAsSuperuser("DELETE FROM script_t WHERE id <> 0");
        const EDBEngineError error = FailingRun(c.script, c.transaction);
        EXPECT_EQ(error.Message(), "division by zero");
        ASSERT_EQ(error.ErrorCount(), 2);
        EXPECT_EQ(error.Errors().front().SqlState, "22012");
        const TDBError& line = error.Errors().back();
        EXPECT_EQ(line.ErrorCode, 0);
        EXPECT_EQ(line.NativeError, c.line);
        EXPECT_EQ(line.Message, "Error on line " + std::to_string(c.line));
        EXPECT_EQ(Ids(), c.ids);
        EXPECT_FALSE(database.InTransaction());
    }
}

// 300 statements of two lines each, one of them failing: the first, one at the statements sent
// before answers are looked at, one far beyond, the last. Sequences are not rolled back, so the
// sequence counts the statements that ran.
TEST_F(PgScript, FailureFarIntoAJoinedScript) {
    for (const int failing : {0, 63, 64, 199, 299}) {
        std::string script;
        for (int i = 0; i < 300; ++i) {
            script += i == failing ? "INSERT INTO script_t\n  VALUES (1/0);\n"
                                   : "SELECT\n  nextval('script_seq');\n";
        }
        const std::string line = std::to_string(2 * failing + 1);
        for (const bool transaction : {true, false}) {
            SCOPED_TRACE("statement " + std::to_string(failing) +
                         (transaction ? ", transaction" : ", one by one"));
            PgExecAsSuperuser("ALTER SEQUENCE script_seq RESTART");
            const EDBEngineError error = FailingRun(script, transaction);
            EXPECT_EQ(error.Message(), "division by zero");
            EXPECT_EQ(error.Errors().back().Message, "Error on line " + line);
            EXPECT_EQ(SequenceUsed(), std::to_string(failing));
            EXPECT_FALSE(database.InTransaction());
        }
    }
}

// After a failed joined run the same connection reads a table and runs further scripts.
TEST_F(PgScript, ConnectionUsableAfterAFailedRun) {
    std::string script;
    for (int i = 1; i <= 100; ++i) {
        script += "INSERT INTO script_t VALUES (" +
                  (i == 70 ? std::string("0") : std::to_string(i)) + ");\n";
    }
    EXPECT_EQ(
        ScriptFailure(database, script, true),
        "duplicate key value violates unique constraint \"script_t_pkey\" | Error on line 69");
    ASSERT_TRUE(database.Connected());
    RunScript(database, "INSERT INTO script_t VALUES (5);\nINSERT INTO script_t VALUES (6);", true);
    RunScript(database, "INSERT INTO script_t VALUES (7);");
    TQuery query("quCount", database);
    query.SetSQLText("SELECT count(*), max(id) FROM script_t");
    query.Open();
    EXPECT_EQ(query.Fields(0).TextValue(), "4");
    EXPECT_EQ(query.Fields(1).TextValue(), "7");
}

// Whole scripts, each run with and without a transaction: how it ends, and the rows it leaves.
TEST_F(PgScript, ScriptsAsTheyEnd) {
    struct Case {
        const char* what;
        std::string script;
        std::string failure;
        const char* ids;             // what the table holds afterwards, without a transaction
        const char* idsTransaction;  // and with one
    };
    const std::vector<Case> cases = {
        // A line "B; C; D;" leaves "C; D;" to the next statement as it stands, and that statement
        // goes on to the ";" of the next line: the server refuses the text of three statements
        // as a whole, so none of it runs, and the error names the line where the text ended.
        {"two statements in one text",
         "INSERT INTO script_t VALUES (1);\n"
         "INSERT INTO script_t VALUES (2); INSERT INTO script_t VALUES (3); "
         "INSERT INTO script_t VALUES (4);\n"
         "INSERT INTO script_t VALUES (5);\n",
         "cannot insert multiple commands into a prepared statement | Error on line 2", "0,1,2",
         "0"},
        // Rows of a SELECT are read and dropped; empty statements, terminator lines and a
        // trailing comment are nothing to fail on.
        {"selects, empty statements and comments",
         "SELECT * FROM generate_series(1, 5000);\n"
         ";;\n"
         "INSERT INTO script_t VALUES (1)\n"
         "/\n"
         "/* a comment */ ;\n"
         "INSERT INTO script_t VALUES (2);\n"
         "-- the end\n",
         "", "0,1,2", "0,1,2"},
        // "::" stands for a colon, as in every statement with parameters: a cast is written with
        // four colons.
        {"casts",
         "INSERT INTO script_t VALUES ('3'::::int);\n"
         "INSERT INTO script_t VALUES ('4'::int);\n",
         "syntax error at or near \":\" | Error on line 1", "0,3", "0"},
    };
    for (const Case& c : cases) {
        for (const bool transaction : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (transaction ? ", transaction" : ", one by one"));
            PgExecAsSuperuser("DELETE FROM script_t WHERE id <> 0");
            EXPECT_EQ(ScriptFailure(database, c.script, transaction), c.failure);
            EXPECT_EQ(Ids(), transaction ? c.idsTransaction : c.ids);
        }
    }
}

}  // namespace
}  // namespace kestrow
