// kestrow-cli on a PostgreSQL alias, against the throwaway test server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::TempDir;
using kestrow::testing::WriteBytes;

TEST(CliOnPostgres, GeneratesAndListsWithTheLoginFromTheEnvironment) {
    const auto server = kestrow::testing::PgTestServer();
    kestrow::testing::PgExecAsSuperuser(
        "DROP TABLE IF EXISTS cli_person; CREATE TABLE cli_person(id int PRIMARY KEY,"
        " name varchar(40), born date); INSERT INTO cli_person VALUES (1, 'O''Brien',"
        " '1970-03-05'), (2, NULL, NULL); GRANT ALL ON cli_person TO kestrow;");
    TempDir dir;
    const std::string aliases = dir.File("aliases.conf");
    WriteBytes(aliases, "[PG]\nDRIVER=POSTGRES\nSERVER NAME=" + server.host +
                            "\nPORT=" + server.port + "\nDATABASE NAME=" + server.database +
                            "\nUSER NAME=" + server.user + "\n");
    const std::string out = dir.File("out.sql");
    WriteBytes(dir.File("password"), server.password);
    const std::string command = "KESTROW_PASSWORD=\"$(cat " + dir.File("password") +
                                ")\" LC_ALL=C " + KESTROW_CLI + " --aliases " + aliases +
                                " generate --alias PG --table cli_person --as P --user " +
                                server.user + " --output " + out + " 2>/dev/null </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(
        ReadBytes(out),
        "INSERT INTO P \r\n(id, name, born)\r\nVALUES \r\n(1, 'O''Brien', \"3/5/70\");\r\n\r\n"
        "INSERT INTO P \r\n(id, name, born)\r\nVALUES \r\n(2, Null, Null);\r\n\r\n");

    // generate only reads: a statement that writes is refused before it runs, here as on SQLite.
    const std::string writing =
        "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\" " + KESTROW_CLI +
        " --aliases " + aliases + " generate --alias PG --user " + server.user +
        " --sql \"INSERT INTO cli_person VALUES (3, 'x', NULL) RETURNING id\" --as P --output " +
        dir.File("writing.sql") + " >/dev/null 2>&1 </dev/null";
    const int writingStatus = std::system(writing.c_str());
    EXPECT_TRUE(WIFEXITED(writingStatus) && WEXITSTATUS(writingStatus) == 1);
    EXPECT_EQ(kestrow::testing::PgExecAsSuperuser("SELECT count(*) FROM cli_person"), "2");

    // A statement the server cannot plan is reported with the server's own message.
    const struct {
        const char* sql;
        const char* message;
    } unplannable[] = {
        {"SELECT * FROM cli_no_such_table", "relation \"cli_no_such_table\" does not exist"},
        {"SELECT id FROM cli_person WHERE", "syntax error at end of input"},
    };
    for (const auto& c : unplannable) {
        WriteBytes(dir.File("query.sql"), c.sql);
        const std::string failing =
            "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\" LC_ALL=C " + KESTROW_CLI +
            " --aliases " + aliases + " generate --alias PG --user " + server.user +
            " --sql-file " + dir.File("query.sql") + " --as P --output " + dir.File("failing.sql") +
            " >/dev/null 2>" + dir.File("failing.err") + " </dev/null";
        const int failingStatus = std::system(failing.c_str());
        EXPECT_TRUE(WIFEXITED(failingStatus) && WEXITSTATUS(failingStatus) == 1) << c.sql;
        const std::string said = ReadBytes(dir.File("failing.err"));
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(said.find("changes data"), std::string::npos) << said;
    }

    // Without the password the login cannot be completed.
    const std::string refused = std::string("env -u KESTROW_PASSWORD ") + KESTROW_CLI +
                                " --aliases " + aliases + " tables PG >/dev/null 2>&1 </dev/null";
    const int refusedStatus = std::system(refused.c_str());
    EXPECT_TRUE(WIFEXITED(refusedStatus) && WEXITSTATUS(refusedStatus) == 1);
}

}  // namespace
