// kestrow-cli on a PostgreSQL alias, against the throwaway test server.
#include <gtest/gtest.h>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::RunProgram;
using kestrow::testing::TProgramRun;
using kestrow::testing::TempDir;
using kestrow::testing::WriteBytes;

// Creates the table as superuser, writes an alias file for the test server, then checks four runs
// against it: generate on the table, generate refusing a writing statement, generate on statements
// the server cannot plan, and tables without a password.
TEST(CliOnPostgres, GeneratesAndListsWithTheLoginFromTheEnvironment) {
    const auto server = kestrow::testing::PgTestServer();
    // The table is dropped and made again so that each run starts from the same two rows; the
    // GRANT lets the role kestrow read a table the superuser owns.
    kestrow::testing::PgExecAsSuperuser(
        "DROP TABLE IF EXISTS cli_person; CREATE TABLE cli_person(id int PRIMARY KEY,"
        " name varchar(40), born date); INSERT INTO cli_person VALUES (1, 'O''Brien',"
        " '1970-03-05'), (2, NULL, NULL); GRANT ALL ON cli_person TO kestrow;");
    TempDir dir;
    const std::string aliases = dir.File("aliases.conf");
    WriteBytes(aliases, kestrow::testing::PgTestAliasText(server));
    const std::string out = dir.File("out.sql");
    // The password goes into a file and is read back by $(cat ...) in the shell, so it reaches the
    // tool only through KESTROW_PASSWORD and never as an argument.
    WriteBytes(dir.File("password"), server.password);
    const TProgramRun generated =
        RunProgram(dir, "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\" " + KESTROW_CLI +
                            " --aliases " + aliases +
                            " generate --alias PG --table cli_person --as P --user " + server.user +
                            " --output " + out);
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    // The classic form breaks lines with CR LF, doubles the apostrophe in O'Brien, writes the date
    // '1970-03-05' as "3/5/70" and NULL as Null.
    EXPECT_EQ(
        ReadBytes(out),
        "INSERT INTO P \r\n(id, name, born)\r\nVALUES \r\n(1, 'O''Brien', \"3/5/70\");\r\n\r\n"
        "INSERT INTO P \r\n(id, name, born)\r\nVALUES \r\n(2, Null, Null);\r\n\r\n");

    // generate only reads: a statement that writes is refused before it runs, here as on SQLite.
    const TProgramRun writing = RunProgram(
        dir, "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\" " + KESTROW_CLI +
                 " --aliases " + aliases + " generate --alias PG --user " + server.user +
                 " --sql \"INSERT INTO cli_person VALUES (3, 'x', NULL) RETURNING id\" --as P" +
                 " --output " + dir.File("writing.sql"));
    EXPECT_EQ(writing.exitCode, 1) << writing.err;
    // A count still at 2 shows that the INSERT ... RETURNING never ran; had it run, row 3 would be
    // there.
    EXPECT_EQ(kestrow::testing::PgExecAsSuperuser("SELECT count(*) FROM cli_person"), "2");

    // A statement the server cannot plan is reported with the server's own message.
    const struct {
        const char* sql;
        const char* message;
    } unplannable[] = {
        {"SELECT * FROM cli_no_such_table", "relation \"cli_no_such_table\" does not exist"},
        {"SELECT id FROM cli_person WHERE", "syntax error at end of input"},
    };
    // Each statement is passed with --sql-file. The error must hold the server's text, and must
    // not hold "changes data", so it is not the refusal of a writing statement.
    for (const auto& c : unplannable) {
        WriteBytes(dir.File("query.sql"), c.sql);
        const TProgramRun failing = RunProgram(
            dir, "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\" " + KESTROW_CLI +
                     " --aliases " + aliases + " generate --alias PG --user " + server.user +
                     " --sql-file " + dir.File("query.sql") + " --as P --output " +
                     dir.File("failing.sql"));
        EXPECT_EQ(failing.exitCode, 1) << c.sql;
        const std::string& said = failing.err;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(said.find("changes data"), std::string::npos) << said;
    }

    // Without the password the login cannot be completed.
    const TProgramRun refused = RunProgram(
        dir, std::string("env -u KESTROW_PASSWORD ") + KESTROW_CLI + " --aliases " + aliases +
                 " tables PG");
    // env -u drops KESTROW_PASSWORD for this run only, and tables PG then ends with status 1.
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
}

}  // namespace
