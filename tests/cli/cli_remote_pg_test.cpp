// kestrow-cli remote ... generate on a provider over a PostgreSQL table, against kestrow-cli
// generate on the same table: the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "support/appserver_process.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::RunAppServer;
using kestrow::testing::RunProgram;
using kestrow::testing::TAppServerProcess;
using kestrow::testing::TempDir;
using kestrow::testing::TProgramRun;
using kestrow::testing::WriteBytes;

// Runs kestrow-cli without a terminal; the exit code, and standard error in `err`.
int RunCli(const std::string& prefix, const std::string& arguments, const TempDir& dir,
           std::string& err) {
    // setsid -w starts the tool in a new session with no controlling terminal and waits for it.
    // With standard input from /dev/null, a password can only come from the environment.
    const TProgramRun run =
        RunProgram(dir, prefix + " setsid -w " + KESTROW_CLI + " " + arguments, "/dev/null");
    err = run.err;
    return run.exitCode;
}

// Starts an appserver over a PostgreSQL table and runs generate twice per option set, once locally
// on the table and once remotely on a provider, expecting the same bytes. It then compares a table
// provider with a statement provider under several orders.
TEST(CliRemoteOnPostgres, GenerationOnAProviderIsTheLocalGeneration) {
    const auto pg = kestrow::testing::PgTestServer();
    // The rows mix NULLs, a CR LF inside a text, letter case and non-ASCII texts, 1e20 and
    // negative values. Rows 3 and 6 share name 'b' and small 3, so an order on these fields leaves
    // ties for the key to settle; the index covers (small, id).
    kestrow::testing::PgExecAsSuperuser(
        "DROP TABLE IF EXISTS cli_remote_item;"
        "CREATE TABLE cli_remote_item(id int PRIMARY KEY, name varchar(40), born date, at time,"
        " seen timestamp, score double precision, amount numeric(10,2), small smallint,"
        " big bigint, active boolean, note text);"
        "INSERT INTO cli_remote_item VALUES"
        " (1, 'O''Brien', '1970-03-05', '13:45:10', '2020-02-29 13:45:10', 1.5, 12.25, 3,"
        "  9000000000, true, 'line' || chr(13) || chr(10) || 'next'),"
        " (2, NULL, NULL, NULL, NULL, NULL, NULL, 1, NULL, NULL, NULL),"
        " (3, 'b', '2001-12-31', '00:00:00', '1999-12-31 23:59:59', -2.25, -0.5, 3, -1, false,"
        "  ''),"
        " (4, 'B', '1899-12-30', '23:59:59', '2000-01-01 00:00:00', 1e20, 99999999.99, -7, 0,"
        "  true, 'x'),"
        " (5, 'é', NULL, NULL, NULL, -2.25, NULL, 1, NULL, NULL, 'É'),"
        " (6, 'b', NULL, NULL, NULL, NULL, NULL, 3, 5, false, 'b'),"
        " (7, 'a b', NULL, NULL, NULL, 0, NULL, 2, 5, true, 'Z');"
        "CREATE INDEX cli_remote_item_small ON cli_remote_item(small, id);"
        "GRANT ALL ON cli_remote_item TO kestrow;");
    TempDir dir;
    ::mkdir(dir.File("run").c_str(), 0700);
    const std::string aliases = dir.File("aliases.conf");
    WriteBytes(aliases, kestrow::testing::PgTestAliasText(pg));
    const std::string config = dir.File("server.conf");
    // Two providers read the same table: Items names it with its key id, and ItemList gives a
    // SELECT statement.
    WriteBytes(config,
               "[server]\nALIASES=" + aliases +
                   "\n\n[class Kestrow.Pg]\nCLSID=9e2b7c41-3f5a-4d6e-8b1c-2a3f4e5d6c01\n"
                   "KIND=appserver\nLOGIN=none\n\n"
                   "[provider Kestrow.Pg/Items]\nALIAS=PG\nTABLE=cli_remote_item\nKEY=id\n"
                   "[provider Kestrow.Pg/ItemList]\nALIAS=PG\n"
                   "SQL=SELECT * FROM cli_remote_item ORDER BY id\n");
    const std::vector<std::string> env{"XDG_DATA_HOME=" + dir.File("data"),
                                       "XDG_RUNTIME_DIR=" + dir.File("run")};
    // Registration uses the same XDG_DATA_HOME and XDG_RUNTIME_DIR that the server and the remote
    // runs get, and it must succeed before the server starts.
    const auto registered = RunAppServer(KESTROW_APPSERVER, {"--config", config, "register"}, env);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    // The server logs in to the database as the alias's user; libpq takes the password from its
    // environment.
    std::vector<std::string> serverEnv = env;
    // Only the server process gets PGPASSWORD, since it logs in to the database with the alias's
    // user.
    serverEnv.push_back("PGPASSWORD=" + pg.password);
    // Listening on port 0 lets the system choose a free port, which is read back with
    // server.Port() for each remote run.
    TAppServerProcess server(KESTROW_APPSERVER, {"--config", config, "--listen", "127.0.0.1:0"},
                             serverEnv);
    WriteBytes(dir.File("password"), pg.password);
    const std::string localPrefix = "KESTROW_PASSWORD=\"$(cat " + dir.File("password") + ")\"";
    // The remote runs drop KESTROW_PASSWORD, since the provider class has LOGIN=none, and they
    // share the server's XDG directories.
    const std::string remotePrefix = "env -u KESTROW_PASSWORD XDG_DATA_HOME=" + dir.File("data") +
                                     " XDG_RUNTIME_DIR=" + dir.File("run");

    // The first set generates the whole table; the second picks four fields in its own order,
    // orders by small and then id, and starts at record 2.
    for (const std::string options :
         {"--as ITEM", "--as T --fields note,id,name,big --order 'small;id' --start 2"}) {
        const std::string local = dir.File("local.sql"), remote = dir.File("remote.sql");
        std::string err;
        ASSERT_EQ(
            RunCli(localPrefix,
                   "--aliases " + aliases + " generate --alias PG --table cli_remote_item --user " +
                       pg.user + " --output " + local + " " + options,
                   dir, err),
            0)
            << err;
        ASSERT_EQ(RunCli(remotePrefix,
                         "remote --type sockets --computer 127.0.0.1 --port " +
                             std::to_string(server.Port()) +
                             " --server Kestrow.Pg generate --provider Items --output " + remote +
                             " " + options,
                         dir, err),
                  0)
            << err;
        EXPECT_FALSE(ReadBytes(local).empty()) << options;
        // The local output must not be empty, or two empty files would match.
        EXPECT_EQ(ReadBytes(remote), ReadBytes(local)) << options;
    }

    // The server orders the table's rows (texts by their bytes whatever the database's collation,
    // NULL first, equal rows by the key); the client orders the statement's rows itself, as the
    // client dataset does: the same script.
    for (const std::string order : {"name", "note;name", "small;name", "active;score;note", "big"}) {
        std::string written[2];
        for (const int p : {0, 1}) {
            const std::string output = dir.File(p == 0 ? "table.sql" : "statement.sql");
            std::string err;
            ASSERT_EQ(RunCli(remotePrefix,
                             "remote --type sockets --computer 127.0.0.1 --port " +
                                 std::to_string(server.Port()) +
                                 " --server Kestrow.Pg generate --provider " +
                                 (p == 0 ? "Items" : "ItemList") + " --output " + output +
                                 " --as T --fields id,name,small,note --dialect postgres --order '" +
                                 order + "'",
                             dir, err),
                      0)
                << order << ": " << err;
            written[p] = ReadBytes(output);
        }
        EXPECT_EQ(written[0], written[1]) << order;
    }
    // Stopping the server before the test returns ends the process while the temporary directories
    // it uses still exist.
    server.Stop();
}

}  // namespace
