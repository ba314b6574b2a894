// Several tables of an SQLite alias in one script for MariaDB, loaded through the mariadb client
// into InnoDB tables that check their foreign keys; with --create-table the chain and a cycle make
// their own tables, the keys added after the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "sources/engine/session.h"
#include "tests/cli/mariadb_client.h"
#include "tests/cli/round_trip_support.h"
#include "tests/cli/tables_keys_support.h"
#include "tests/cli/tables_support.h"

namespace {

using namespace kestrow::testing;

class MariaDbTables : public TablesWithKeys {
  protected:
    void SetUp() override {
        // The source is the chain t_a, t_b, t_c, each child referring to the one before, with
        // kChainRows inserted after; wrapping kChainRows in std::string lets it join the literal
        // with +.
        SqliteFile(source).Exec(
            "CREATE TABLE t_a(id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE t_b(id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES t_a(id));"
            "CREATE TABLE t_c(id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES t_b(id));" +
            std::string(kChainRows));
        // The alias LITE names that file, and GenerateTables selects it with --alias LITE.
        WriteBytes(aliases, "[LITE]\nDRIVER=SQLITE\nPATH=" + source + "\n");
    }
    void MakeTarget(bool keys) override {
        // Without keys both suffixes are empty, so the target has the same columns but checks no
        // references.
        const std::string a = keys ? ", FOREIGN KEY (a_id) REFERENCES t_a(id)" : "",
                          b = keys ? ", FOREIGN KEY (b_id) REFERENCES t_b(id)" : "";
        // Children are dropped before parents; BIGINT and utf8mb4 LONGTEXT hold the source's
        // integers and text, and InnoDB is the engine that enforces the foreign keys.
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS t_c, t_b, t_a;"
            "CREATE TABLE t_a(id BIGINT PRIMARY KEY, name LONGTEXT CHARACTER SET utf8mb4) "
            "ENGINE=InnoDB;"
            "CREATE TABLE t_b(id BIGINT PRIMARY KEY, a_id BIGINT" +
            a +
            ") ENGINE=InnoDB;"
            "CREATE TABLE t_c(id BIGINT PRIMARY KEY, b_id BIGINT" +
            b + ") ENGINE=InnoDB;");
    }
    std::vector<TCells> TargetRows(const std::string& table) override {
        // -N -B print rows without a header as tab-separated lines for BatchRows, and ORDER BY id
        // lines them up with SourceRows.
        const TProgramRun read =
            RunProgram(dir, Client("-N -B -e 'SELECT * FROM " + table + " ORDER BY id'"));
        // A failed read is recorded but still returns, with whatever rows were printed.
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return BatchRows(read.out);
    }
    std::vector<TCells> SourceRows(const std::string& table) override {
        return SqliteFile(source).Rows("SELECT * FROM " + table + " ORDER BY id");
    }
    TProgramRun GenerateTables(const std::string& tables, const std::string& output,
                               const std::string& options) override {
        // tables and options go in unquoted, so a caller may pass several names or flags in one
        // string.
        return RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias LITE " + tables +
                                   " --dialect mysql --output " + ShellQuote(output) + " " +
                                   options);
    }
    void MakeSourceCycle() override { MakeSqliteCycle(source); }
    void ExecAtSource(const std::string& sql) override { SqliteFile(source).Exec(sql); }
    // Turning off foreign_key_checks lets the drop remove every table the cases make, in any
    // order, even with keys between them still in place.
    void EmptyTarget() override {
        MariaDbExecAsRoot(
            "SET foreign_key_checks = 0; DROP TABLE IF EXISTS t_a, t_b, t_c, t_x, t_y, fk_c, fk_b, "
            "fk_pair;");
    }
    std::vector<kestrow::TForeignKey> TargetKeys(const std::string& table) override {
        // Each call opens its own connection and reads the keys through the program's own engine.
        kestrow::TSession session({MariaDbTestAlias(server)});
        kestrow::TDatabase database(session);
        UseMariaDbTestLogin(database, server);
        database.Open();
        return database.Connection().ForeignKeys(table);
    }
    std::string LoadCommand() override { return Client(""); }

    std::string Client(const std::string& options) const { return MariaDbClient(server, options); }

    TMariaDbTestServer server = MariaDbTestServer();
    std::string source = dir.File("source.db");
    std::string aliases = dir.File("aliases.conf");
};

// Each test hands its work to a case of TablesWithKeys, which calls the hooks above.
TEST_F(MariaDbTables, TheChainLoadsParentsFirstWholeAndInParts) {
    RunChainCases();
}

TEST_F(MariaDbTables, WithCreateTableTheChainAndACycleMakeTheirTablesAndKeys) {
    RunKeyCases();
}

TEST_F(MariaDbTables, WithCreateTableARowWithoutItsParentStillFails) {
    RunViolationCases();
}

TEST_F(MariaDbTables, WithCreateTableAKeyToATableLeftOutIsLeftOut) {
    RunKeyOutsideCase();
}

// MariaDB wants a key's fields in the order of an index of the parent.
TEST_F(MariaDbTables, WithCreateTableAKeyOfTwoFieldsAndAKeyToItselfLoad) {
    RunPairAndSelfCase();
}

}  // namespace
