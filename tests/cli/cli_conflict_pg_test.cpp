// Scripts written with --on-conflict from a PostgreSQL table, keyed by its primary key, load
// twice into a real PostgreSQL server through psql.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "tests/cli/conflict_support.h"
#include "tests/cli/pg_rows.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

// Fills the hooks of ConflictRoundTrip with source and target on the same PostgreSQL server:
// generate reads src through the alias PG as server.user, and psql loads the script into dst.
class PgConflict : public ConflictRoundTrip {
  protected:
    void SetUp() override {
        // The password goes to a file rather than into the alias text, so that each command line
        // can read it with $(cat ...) into KESTROW_PASSWORD or PGPASSWORD.
        WriteBytes(passwordFile, server.password);
        WriteBytes(aliases, "[PG]\nDRIVER=POSTGRES\nSERVER NAME=" + server.host +
                                "\nPORT=" + server.port + "\nDATABASE NAME=" + server.database +
                                "\nUSER NAME=" + server.user + "\n");
    }
    void MakeSource() override {
        // The warning level hides the notice that DROP TABLE IF EXISTS raises when src is absent.
        // The table is made as superuser, so the GRANT lets the test login read it.
        PgExecAsSuperuser(
            "SET client_min_messages TO warning; DROP TABLE IF EXISTS src;"
            " CREATE TABLE src(id int PRIMARY KEY, a text, \"order\" bigint); GRANT ALL ON src TO kestrow;" +
            std::string(kConflictSourceRows));
    }
    void ChangeSource() override { PgExecAsSuperuser(kConflictSourceChange); }
    std::vector<TCells> SourceRows() override { return PgRows("SELECT * FROM src ORDER BY id"); }
    void MakeTarget() override {
        PgExecAsSuperuser(
            "SET client_min_messages TO warning; DROP TABLE IF EXISTS dst;"
            " CREATE TABLE dst(id int PRIMARY KEY, a text, \"order\" bigint); GRANT ALL ON dst TO kestrow;");
    }
    std::vector<TCells> TargetRows() override { return PgRows("SELECT * FROM dst ORDER BY id"); }
    TProgramRun Generate(const std::string& options) override {
        // KESTROW_PASSWORD is set for this one command only, read from the password file by the
        // shell.
        return RunProgram(dir, "KESTROW_PASSWORD=\"$(cat " + ShellQuote(passwordFile) + ")\" " +
                                   KESTROW_CLI + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias PG --user " + server.user +
                                   " --table src --as dst --dialect postgres --output " +
                                   ShellQuote(script) + " " + options);
    }
    TProgramRun Load() override {
        // ON_ERROR_STOP=1 makes psql stop at the first failing statement and end with a non-zero
        // status, so a second load of plain inserts shows as a failed run. -X skips any psqlrc and
        // -q keeps the output quiet.
        return RunProgram(dir, "PGHOST=" + ShellQuote(server.host) + " PGPORT=" + server.port +
                                   " PGUSER=" + server.user + " PGDATABASE=" + server.database +
                                   " PGPASSWORD=\"$(cat " + ShellQuote(passwordFile) +
                                   ")\" psql -v ON_ERROR_STOP=1 -X -q -f " + ShellQuote(script));
    }

    // const because nothing in the fixture changes the server's connection details after
    // construction.
    const TPgTestServer server = PgTestServer();
    std::string passwordFile = dir.File("password");
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(PgConflict, LoadingTwiceLeavesTheTableOfOneLoadAndAChangedSourceArrives) {
    RunConflictCases();
}

TEST_F(PgConflict, PlainInsertsStillFailOnTheSecondLoad) { RunPlainInsertsFailTwice(); }

}  // namespace
