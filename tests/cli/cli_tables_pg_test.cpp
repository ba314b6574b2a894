// Several tables of a PostgreSQL alias in one script, parents first by the server's foreign keys,
// loaded through psql into tables of another schema that check their keys; with --create-table
// the chain and a cycle make their own tables in that schema, the keys added after the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "tests/cli/pg_rows.h"
#include "tests/cli/round_trip_support.h"
#include "tests/cli/tables_keys_support.h"
#include "tests/cli/tables_support.h"

namespace {

using namespace kestrow::testing;

// The chain in `schema`, with its keys or without them.
std::string ChainTables(const std::string& schema, bool keys) {
    // Inline REFERENCES name the parent with the schema, so each key stays inside that schema;
    // without keys both are empty.
    const std::string a = keys ? " REFERENCES " + schema + ".t_a(id)" : "",
                      b = keys ? " REFERENCES " + schema + ".t_b(id)" : "";
    // Raising client_min_messages hides the notices of IF EXISTS and IF NOT EXISTS, children are
    // dropped before parents, and the tables made as superuser are granted to kestrow.
    return "SET client_min_messages TO warning; CREATE SCHEMA IF NOT EXISTS " + schema +
           ";"
           " DROP TABLE IF EXISTS " +
           schema + ".t_c, " + schema + ".t_b, " + schema +
           ".t_a;"
           " CREATE TABLE " +
           schema +
           ".t_a(id int PRIMARY KEY, name text);"
           " CREATE TABLE " +
           schema + ".t_b(id int PRIMARY KEY, a_id int" + a +
           ");"
           " CREATE TABLE " +
           schema + ".t_c(id int PRIMARY KEY, b_id int" + b +
           ");"
           " GRANT USAGE ON SCHEMA " +
           schema +
           " TO kestrow;"
           " GRANT ALL ON ALL TABLES IN SCHEMA " +
           schema + " TO kestrow;";
}

// Runs the shared TablesWithKeys cases on one PostgreSQL test server, reading from the public
// schema and loading into the schema tgt.
class PgTables : public TablesWithKeys {
  protected:
    void SetUp() override {
        // The source chain keeps its keys, and the search_path lets the unqualified inserts of
        // kChainRows land in public.
        PgExecAsSuperuser(ChainTables("public", true) + " SET search_path TO public;" + kChainRows);
        // The password lives in a file, read by $(cat) inside each command, so it is not written
        // into the command text.
        WriteBytes(passwordFile, server.password);
        WriteBytes(aliases, "[PG]\nDRIVER=POSTGRES\nSERVER NAME=" + server.host +
                                "\nPORT=" + server.port + "\nDATABASE NAME=" + server.database +
                                "\nUSER NAME=" + server.user + "\n");
    }
    // Drops the target schema with everything in it and the public tables the cases make, so the
    // next test starts from the same source.
    void TearDown() override {
        PgExecAsSuperuser(
            "DROP SCHEMA IF EXISTS tgt CASCADE;"
            " DROP TABLE IF EXISTS t_c, t_b, t_a, t_x, t_y, fk_c, fk_b, fk_pair;");
    }
    void MakeTarget(bool keys) override { PgExecAsSuperuser(ChainTables("tgt", keys)); }
    std::vector<TCells> TargetRows(const std::string& table) override {
        return PgRows("SELECT * FROM tgt." + table + " ORDER BY id");
    }
    std::vector<TCells> SourceRows(const std::string& table) override {
        return PgRows("SELECT * FROM public." + table + " ORDER BY id");
    }
    TProgramRun GenerateTables(const std::string& tables, const std::string& output,
                               const std::string& options) override {
        // KESTROW_PASSWORD is set for this one command only; --user passes the same user the alias
        // names.
        return RunProgram(dir, "KESTROW_PASSWORD=\"$(cat " + ShellQuote(passwordFile) + ")\" " +
                                   KESTROW_CLI + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias PG --user " + server.user + " " + tables +
                                   " --dialect postgres --output " + ShellQuote(output) + " " +
                                   options);
    }
    // t_x is made without its key because t_y does not exist yet; the ALTER closes the cycle once
    // both do, and only then go in the rows.
    void MakeSourceCycle() override {
        PgExecAsSuperuser(
            "SET search_path TO public; DROP TABLE IF EXISTS t_x, t_y;"
            "CREATE TABLE t_x(id int PRIMARY KEY, y_id int);"
            "CREATE TABLE t_y(id int PRIMARY KEY, x_id int REFERENCES t_x(id));"
            "ALTER TABLE t_x ADD FOREIGN KEY (y_id) REFERENCES t_y(id);"
            "GRANT ALL ON t_x, t_y TO kestrow;" +
            std::string(kCycleRows));
    }
    // The grant comes after the statements so tables they create are granted to kestrow too.
    void ExecAtSource(const std::string& sql) override {
        PgExecAsSuperuser("SET search_path TO public;" + sql +
                          " GRANT ALL ON ALL TABLES IN SCHEMA public TO kestrow;");
    }
    // The schema the script loads into, empty, owned by the user that loads.
    void EmptyTarget() override {
        // CASCADE drops the tables and keys a previous load left in tgt.
        PgExecAsSuperuser(
            "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS tgt CASCADE;"
            " CREATE SCHEMA tgt AUTHORIZATION " +
            server.user + ";");
    }
    std::vector<kestrow::TForeignKey> TargetKeys(const std::string& table) override {
        // Qualified with tgt because tables of the same names also exist in public.
        TPgTestDatabase target(server);
        target.Database().Open();
        return target.Database().Connection().ForeignKeys("tgt." + table);
    }
    // The script's unqualified names find the target schema.
    std::string LoadCommand() override {
        // ON_ERROR_STOP=1 ends psql at the first failing statement with a nonzero exit, -X skips
        // any psqlrc and -q keeps the output quiet.
        return "PGOPTIONS='-c search_path=tgt' PGHOST=" + ShellQuote(server.host) +
               " PGPORT=" + server.port + " PGUSER=" + server.user +
               " PGDATABASE=" + server.database + " PGPASSWORD=\"$(cat " +
               ShellQuote(passwordFile) + ")\" psql -v ON_ERROR_STOP=1 -X -q";
    }

    const TPgTestServer server = PgTestServer();
    std::string passwordFile = dir.File("password");
    std::string aliases = dir.File("aliases.conf");
};

// Each test hands its work to a case of TablesWithKeys, which calls the hooks above.
TEST_F(PgTables, TheChainLoadsParentsFirstWholeAndInParts) {
    RunChainCases();
}

TEST_F(PgTables, WithCreateTableTheChainAndACycleMakeTheirTablesAndKeys) {
    RunKeyCases();
}

TEST_F(PgTables, WithCreateTableARowWithoutItsParentStillFails) {
    RunViolationCases();
}

TEST_F(PgTables, WithCreateTableAKeyToATableLeftOutIsLeftOut) {
    RunKeyOutsideCase();
}

TEST_F(PgTables, WithCreateTableAKeyOfTwoFieldsAndAKeyToItselfLoad) {
    RunPairAndSelfCase();
}

}  // namespace
