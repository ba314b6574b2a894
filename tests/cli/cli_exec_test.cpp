// kestrow-cli exec end to end: the real binary runs script files on a real SQLite file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "generate/test_support.h"
#include "sources/engine/sqlite_fixture.h"
#include "support/run_program.h"

namespace {

using namespace kestrow::testing;

class CliExec : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(aliases, "[DATA]\nDRIVER=SQLITE\nPATH=" + db.Path() + "\n");
    }

    // kestrow-cli with the arguments, standard input read from `input`.
    TProgramRun Cli(const std::string& arguments, const std::string& input = "/dev/null") {
        return RunProgram(db.Dir(),
                          std::string(KESTROW_CLI) + " --aliases " + aliases + " " + arguments, {},
                          input);
    }
    // Runs `script` from a file, with or without --transaction.
    TProgramRun ExecScript(const std::string& script, bool transaction) {
        WriteBytes(scriptFile, script);
        return Cli(std::string("exec --alias DATA ") + (transaction ? "--transaction " : "") +
                   scriptFile);
    }
    std::string Ids() const {
        return db.Scalar(
            "SELECT coalesce(group_concat(id, ','), '') FROM (SELECT id FROM t ORDER BY id)");
    }

    SqliteFixture db{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"};
    std::string aliases = db.Dir().File("aliases.conf");
    std::string scriptFile = db.Dir().File("script.sql");
};

// Standard error without its first line, which must be the elapsed time.
std::string AfterTime(const std::string& err) {
    static const std::regex time("Time: 0 min [0-9]+\\.[0-9]{2} sec\n");
    const std::size_t end = err.find('\n') + 1;
    EXPECT_TRUE(std::regex_match(err.substr(0, end), time)) << err;
    return err.substr(end);
}

TEST_F(CliExec, RunsTheScript) {
    const TProgramRun result = ExecScript(
        "INSERT INTO t VALUES (1, 'a');\r\n"
        "INSERT INTO t\n  VALUES (2, 'it''s');\n"
        "SELECT * FROM t;\n",
        false);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(AfterTime(result.err), "");
    EXPECT_EQ(Ids(), "1,2");
}

TEST_F(CliExec, ScriptFromStandardInput) {
    WriteBytes(scriptFile, "INSERT INTO t VALUES (7, 'x');\nINSERT INTO t VALUES (8, 'y');\n");
    const TProgramRun result = Cli("exec --alias DATA --transaction -", scriptFile);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Ids(), "7,8");
}

// A failure prints the time, the message and the engine's entries, the last naming the
// zero-based line where the failing statement ended; with --transaction nothing of the run stays.
TEST_F(CliExec, FailingStatement) {
    struct Case {
        std::string script;
        std::string err;  // after the time
        std::string ids;  // without --transaction
    };
    const std::vector<Case> cases = {
        {"INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');\n\n"
         "INSERT INTO nosuch\n  VALUES (3);\nINSERT INTO t VALUES (4, 'd');\n",
         "no such table: nosuch\n  [1/1] no such table: nosuch\n  [0/4] Error on line 4\n", "1,2"},
        {"INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (1, 'b');\n",
         "UNIQUE constraint failed: t.id\n  [19/1555] UNIQUE constraint failed: t.id\n"
         "  [0/1] Error on line 1\n",
         "1"},
        // Not an engine's failure: the line goes to the end of the message.
        {"INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b'); INSERT INTO t VALUES "
         "(3, 'c'); INSERT INTO t VALUES (4, 'd');\n",
         "The text holds more than one SQL statement. Error on line 1\n", "1,2"},
    };
    for (const Case& c : cases) {
        for (const bool transaction : {false, true}) {
            SCOPED_TRACE(c.script + (transaction ? " (--transaction)" : ""));
            db.Exec("DELETE FROM t");
            const TProgramRun result = ExecScript(c.script, transaction);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(AfterTime(result.err), c.err);
            EXPECT_EQ(Ids(), transaction ? "" : c.ids);
        }
    }
}

// Without --transaction a script that ends inside a transaction of its own fails, and what it did
// in that transaction is rolled back; one that ends its transactions runs as before.
TEST_F(CliExec, ATransactionLeftOpenIsRolledBackAndReported) {
    struct Case {
        std::string script;
        int status;
        std::string err;  // after the time
        std::string ids;
    };
    const std::vector<Case> cases = {
        {"INSERT INTO t VALUES (1, 'a');\nBEGIN;\nINSERT INTO t VALUES (2, 'b');\n", 1,
         "The script left a transaction open (begun on line 1); everything since it began has "
         "been rolled back\n",
         "1"},
        {"BEGIN;\nINSERT INTO t VALUES (1, 'a');\nCOMMIT;\nBEGIN;\nINSERT INTO t VALUES (2, "
         "'b');\n",
         1,
         "The script left a transaction open (begun on line 3); everything since it began has "
         "been rolled back\n",
         "1"},
        {"BEGIN;\nINSERT INTO t VALUES (1, 'a');\nCOMMIT;\n", 0, "", "1"},
        {"BEGIN;\nINSERT INTO t VALUES (1, 'a');\nROLLBACK;\nINSERT INTO t VALUES (2, 'b');\n", 0,
         "", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        db.Exec("DELETE FROM t");
        const TProgramRun result = ExecScript(c.script, false);
        EXPECT_EQ(result.exitCode, c.status);
        EXPECT_EQ(AfterTime(result.err), c.err);
        EXPECT_EQ(Ids(), c.ids);
    }
}

TEST_F(CliExec, NothingToRun) {
    struct Case {
        std::string script;
        std::string err;  // after the time
    };
    const std::vector<Case> cases = {
        {"", "No SQL statement available\n"},
        // Lines, but no statement among them.
        {"\n  \n;\n/\n", "List index out of bounds (-1)\n"},
    };
    for (const Case& c : cases) {
        const TProgramRun result = ExecScript(c.script, false);
        EXPECT_EQ(result.exitCode, 1) << c.script;
        EXPECT_EQ(AfterTime(result.err), c.err) << c.script;
    }
}

TEST_F(CliExec, MissingScriptFile) {
    const std::string missing = db.Dir().File("missing.sql");
    const TProgramRun result = Cli("exec --alias DATA " + missing);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(AfterTime(result.err), "Cannot read '" + missing + "': No such file or directory\n");
}

TEST_F(CliExec, AFailureToConnectNamesTheAlias) {
    WriteBytes(scriptFile, "INSERT INTO t VALUES (1, 'a');\n");
    const TProgramRun result = Cli("exec --alias NOPE " + scriptFile);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(AfterTime(result.err), "alias 'NOPE': Unknown alias 'NOPE'\n");
}

TEST_F(CliExec, UsageErrors) {
    WriteBytes(scriptFile, "INSERT INTO t VALUES (1, 'a');\n");
    struct Case {
        std::string arguments;
        std::string err;  // the first line of standard error
    };
    const std::vector<Case> cases = {
        {"exec " + scriptFile, "kestrow-cli: --alias is required"},
        {"exec --alias DATA", "kestrow-cli: exec takes one script file"},
        {"exec --alias DATA " + scriptFile + " " + scriptFile,
         "kestrow-cli: exec takes one script file"},
        {"exec --alias DATA --frobnicate " + scriptFile, "kestrow-cli: "},
        {"exec --alias DATA --split lines " + scriptFile,
         "kestrow-cli: --split takes classic or shell"},
    };
    for (const Case& c : cases) {
        const TProgramRun result = Cli(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')).substr(0, c.err.size()), c.err)
            << c.arguments << ": " << result.err;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << c.arguments;
    }
    EXPECT_EQ(Ids(), "");
}

// ---- --split shell

// A script the sqlite3 shell reads as intended, and the classic cutting does not: colons and URLs
// in comments and texts, semicolons and line breaks in texts, a trigger, statements sharing a line.
// (No CR LF inside a text: the sqlite3 shell drops its CR, exec keeps a text as written.)
const char* const kShellScript =
    "-- The log of t: see http://example.org/log:1; and :name\n"
    "CREATE TABLE log(id INTEGER, note TEXT);\n"
    "CREATE TRIGGER t_log AFTER INSERT ON t BEGIN\n"
    "  INSERT INTO log VALUES (new.id, 'added; ' || new.name);\n"
    "  UPDATE log SET note = note || ';' WHERE id = new.id;\n"
    "END;\n"
    "/* parameters such as :id, ?1 and @p in a comment: none; */\n"
    "INSERT INTO t VALUES (1, 'a;b\nc;\n\nd');  INSERT INTO t VALUES (2, 'at 12:30; http://x/y');\n"
    "INSERT INTO t VALUES (3, '-- not a comment; /* nor this */'); -- :tail;\n"
    "INSERT INTO t VALUES (4, 'it''s'); /* last */\n";

// What the database holds, t and log, as text.
std::string Contents(const SqliteFixture& db) {
    return db.Scalar("SELECT group_concat(id || '=' || quote(name), ' | ') FROM "
                     "(SELECT * FROM t ORDER BY id)") +
           "\n" +
           db.Scalar("SELECT group_concat(id || '=' || quote(note), ' | ') FROM "
                     "(SELECT * FROM log ORDER BY rowid)");
}

// --split shell loads a script as the sqlite3 shell does, with and without --transaction; the
// default cutting stays as it was and stops at the first ";" inside a text.
TEST_F(CliExec, ShellSplitLoadsWhatTheSqliteShellLoads) {
    WriteBytes(scriptFile, kShellScript);
    SqliteFixture viaShell{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"};
    const std::string shell = std::string("sqlite3 -bail ") + viaShell.Path() + " < " + scriptFile;
    ASSERT_EQ(std::system(shell.c_str()), 0);
    const std::string expected = Contents(viaShell);
    ASSERT_NE(expected.find("1='a;b"), std::string::npos) << expected;

    for (const char* options : {"--split shell", "--split shell --transaction"}) {
        SCOPED_TRACE(options);
        db.Exec("DROP TRIGGER IF EXISTS t_log; DROP TABLE IF EXISTS log; DELETE FROM t;");
        const TProgramRun result =
            Cli(std::string("exec --alias DATA ") + options + " " + scriptFile);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(AfterTime(result.err), "");
        EXPECT_EQ(Contents(db), expected);
    }

    db.Exec("DROP TRIGGER IF EXISTS t_log; DROP TABLE IF EXISTS log; DELETE FROM t;");
    const TProgramRun classic = Cli("exec --alias DATA --split classic " + scriptFile);
    EXPECT_EQ(classic.exitCode, 1);
    EXPECT_EQ(AfterTime(Cli("exec --alias DATA " + scriptFile).err), AfterTime(classic.err));
}

// A failing statement is named by the zero-based line where it starts; a parameter the engine
// would bind is refused, not left NULL.
TEST_F(CliExec, ShellSplitFailures) {
    struct Case {
        std::string script;
        std::string err;  // after the time
        std::string ids;  // what ran before
    };
    const std::vector<Case> cases = {
        {"INSERT INTO t VALUES (1, 'a');\n\n-- next: a duplicate\nINSERT INTO t\n  VALUES (1, 'b;\nc');\n",
         "UNIQUE constraint failed: t.id\n  [19/1555] UNIQUE constraint failed: t.id\n"
         "  [0/3] Error on line 3\n",
         "1"},
        {"INSERT INTO t VALUES (1, 'a'); INSERT INTO t\nVALUES (2, :name);\n",
         "No value for parameter ':name'. Error on line 0\n", "1"},
        {"INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, ?);\n",
         "No value for parameter '?'. Error on line 1\n", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        db.Exec("DELETE FROM t");
        WriteBytes(scriptFile, c.script);
        const TProgramRun result = Cli("exec --alias DATA --split shell " + scriptFile);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(AfterTime(result.err), c.err);
        EXPECT_EQ(Ids(), c.ids);
    }
}

}  // namespace
