// Several tables of an SQLite alias in one script: the chain loads into an SQLite file that checks
// its foreign keys, whole or in parts; with --create-table the chain and a cycle make their own
// tables and keys; --all-tables takes the user tables; the options of one table are refused with
// several.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/aliases.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"
#include "tests/cli/round_trip_support.h"
#include "tests/cli/tables_keys_support.h"
#include "tests/cli/tables_support.h"

namespace {

using namespace kestrow::testing;

// The chain with its keys, as the source and (with `keys`) the target declare it.
std::string ChainTables(bool keys) {
    // Without `keys` both REFERENCES clauses are empty strings, so the same three CREATE
    // statements give a target with no foreign keys; with them t_b points at t_a and t_c at t_b, a
    // chain three tables deep.
    const std::string a = keys ? " REFERENCES t_a(id)" : "", b = keys ? " REFERENCES t_b(id)" : "";
    // The drops run child first (t_c, then t_b, then t_a), so no table is dropped while a table
    // referencing it still exists; this lets the chain be rebuilt on a file that already holds it.
    return "DROP TABLE IF EXISTS t_c; DROP TABLE IF EXISTS t_b; DROP TABLE IF EXISTS t_a;"
           "CREATE TABLE t_a(id INTEGER PRIMARY KEY, name TEXT);"
           "CREATE TABLE t_b(id INTEGER PRIMARY KEY, a_id INTEGER" +
           a +
           ");"
           "CREATE TABLE t_c(id INTEGER PRIMARY KEY, b_id INTEGER" +
           b + ");";
}

// Supplies the SQLite side of the TablesWithKeys hooks; each hook builds a new SqliteFile on the
// source or target path instead of holding one open between calls.
class SqliteTables : public TablesWithKeys {
  protected:
    void SetUp() override {
        // The source always declares its keys and holds kChainRows; only the target differs from
        // case to case, through MakeTarget.
        SqliteFile(source).Exec(ChainTables(true) + kChainRows);
        // The alias LITE names the source file, and every Cli call generates from it.
        WriteBytes(aliases, "[LITE]\nDRIVER=SQLITE\nPATH=" + source + "\n");
    }
    void MakeTarget(bool keys) override { SqliteFile(target).Exec(ChainTables(keys)); }
    std::vector<TCells> TargetRows(const std::string& table) override {
        // ORDER BY id makes the rows comparable with SourceRows whatever order the script inserted
        // them in.
        return SqliteFile(target).Rows("SELECT * FROM " + table + " ORDER BY id");
    }
    std::vector<TCells> SourceRows(const std::string& table) override {
        return SqliteFile(source).Rows("SELECT * FROM " + table + " ORDER BY id");
    }
    TProgramRun GenerateTables(const std::string& tables, const std::string& output,
                               const std::string& options) override {
        // `tables` carries the --table or --all-tables part; the dialect is always sqlite, since
        // several tables are refused without one.
        return Cli(tables + " --dialect sqlite --output " + ShellQuote(output) + " " + options);
    }
    void MakeSourceCycle() override { MakeSqliteCycle(source); }
    void ExecAtSource(const std::string& sql) override { SqliteFile(source).Exec(sql); }
    // Removing the file leaves the target with no tables at all, so a --create-table script must
    // make every one it fills.
    void EmptyTarget() override { std::filesystem::remove(target); }
    std::vector<kestrow::TForeignKey> TargetKeys(const std::string& table) override {
        // The keys are read back through the program's own connection, under a one-off alias T
        // pointing at the target file.
        kestrow::TAlias alias;
        alias.name = "T";
        alias.params = {{"DRIVER", "SQLITE"}, {"PATH", target}};
        kestrow::TSession session({alias});
        kestrow::TDatabase database(session);
        database.SetAliasName("T");
        database.Open();
        return database.Connection().ForeignKeys(table);
    }
    // Key checking is on for the whole load; the shell sets it before the script's transaction.
    std::string LoadCommand() override {
        return "sqlite3 -bail -cmd 'PRAGMA foreign_keys = ON' " + ShellQuote(target);
    }

    TProgramRun Cli(const std::string& options) const {
        // Every run names the alias file and the alias LITE; `options` supplies the table
        // selection, dialect and output.
        return RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias LITE " + options);
    }

    // All three files live in the fixture's temporary directory.
    std::string source = dir.File("source.db");
    std::string target = dir.File("target.db");
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(SqliteTables, TheChainLoadsParentsFirstWholeAndInParts) {
    RunChainCases();
}

TEST_F(SqliteTables, WithCreateTableTheChainAndACycleMakeTheirTablesAndKeys) {
    RunKeyCases();
}

TEST_F(SqliteTables, WithCreateTableARowWithoutItsParentStillFails) {
    RunViolationCases();
}

TEST_F(SqliteTables, WithCreateTableAKeyToATableLeftOutIsLeftOut) {
    RunKeyOutsideCase();
}

TEST_F(SqliteTables, WithCreateTableAKeyOfTwoFieldsAndAKeyToItselfLoad) {
    RunPairAndSelfCase();
}

// kestrow-cli exec on a connection that checks keys loads the cycle too, and leaves the keys
// checked.
TEST_F(SqliteTables, ExecLoadsTheCycleWithKeysChecked) {
    // The source's keys now form a cycle, which no parent-first order of tables can satisfy.
    MakeSourceCycle();
    const std::string output = dir.File("keyed.sql");
    // --create-table makes the script build its own tables and keys; --transaction wraps the load.
    ASSERT_EQ(GenerateTables(kKeyedTableOptions, output, "--create-table --transaction").exitCode,
              0);
    const std::string script = dir.File("checked.sql");
    WriteBytes(script, "PRAGMA foreign_keys = ON;\n" + ReadBytes(output) +
                           "INSERT INTO t_b VALUES (13, 99);\n");
    WriteBytes(dir.File("target.conf"), "[T]\nDRIVER=SQLITE\nPATH=" + target + "\n");
    // Executing an empty string leaves an empty target file for alias T to open.
    SqliteFile(target).Exec("");
    const TProgramRun run = RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " +
                                                ShellQuote(dir.File("target.conf")) +
                                                " exec --alias T " + ShellQuote(script));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("FOREIGN KEY constraint failed"), std::string::npos) << run.err;
    // Every keyed table still equals the source, so all generated rows loaded and only the
    // appended row was refused.
    for (const std::string& table : kKeyedTables) EXPECT_EQ(TargetRows(table), SourceRows(table));
    ExpectKeysAtTarget();
}

// The target checks its keys: rows of a child before its parent's fail to load, so the order the
// script takes is the keys' and not the command line's.
TEST_F(SqliteTables, ChildrenFirstFailsToLoadSoTheOrderIsWhatLoads) {
    // A target with keys declared and no rows.
    MakeTarget(true);
    const std::string backwards = dir.File("backwards.sql");
    // A lone t_b row with no t_a parent; that it fails shows the target enforces its keys.
    WriteBytes(backwards, "INSERT INTO t_b VALUES (10, 1);\n");
    EXPECT_NE(Load(backwards).exitCode, 0);

    const std::string output = dir.File("chain.sql");
    ASSERT_EQ(Generate(output, "").exitCode, 0);
    const std::string script = ReadBytes(output);
    // find returns npos, the largest size_t, for a missing statement: if t_c were absent, c would
    // be npos and b < c would hold anyway, which is why c is checked separately below.
    const std::size_t a = script.find("INSERT INTO t_a"), b = script.find("INSERT INTO t_b"),
                      c = script.find("INSERT INTO t_c");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
}

// --all-tables takes every user table, views left out, under their own names; a name that needs
// quotes gets them.
TEST_F(SqliteTables, AllTablesTakesTheUserTablesUnderTheirOwnNames) {
    // Adds a table whose name needs quoting and a view; neither is part of the chain.
    SqliteFile(source).Exec(
        "CREATE TABLE \"odd name\"(k INTEGER PRIMARY KEY); INSERT INTO \"odd name\" VALUES (7);"
        "CREATE VIEW v_a AS SELECT * FROM t_a;");
    const std::string output = dir.File("all.sql");
    // No --table is given; --all-tables picks the tables.
    const TProgramRun run = Cli("--all-tables --dialect sqlite --output " + ShellQuote(output));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Four tables are t_a, t_b, t_c and "odd name" with the view left out; of the eleven records
    // one is in "odd name", so the count relies on kChainRows holding ten.
    EXPECT_NE(run.err.find("Done: 11 records in 4 tables."), std::string::npos) << run.err;
    const std::string script = ReadBytes(output);
    EXPECT_NE(script.find("INSERT INTO \"odd name\""), std::string::npos) << script;
    // The view's name may not appear anywhere in the script.
    EXPECT_EQ(script.find("v_a"), std::string::npos) << script;

    MakeTarget(true);
    // MakeTarget creates only the chain, so "odd name" is made here by hand.
    SqliteFile(target).Exec("CREATE TABLE \"odd name\"(k INTEGER PRIMARY KEY);");
    // Load checks keys, so it passes only if the script puts parents before children.
    const TProgramRun loaded = Load(output);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    for (const std::string& table : kChainTables) EXPECT_EQ(TargetRows(table), SourceRows(table));
    EXPECT_EQ(SqliteFile(target).Scalar("SELECT k FROM \"odd name\""), "7");
}

TEST_F(SqliteTables, OptionsOfOneSourceAreUsageErrorsWithSeveral) {
    // The first five cases name two tables with an option that fits only one; the last two use a
    // single table to reach the checks on --split-rows.
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--table t_a --table t_b --as x --dialect sqlite", "--as goes with one table only"},
        {"--table t_a --table t_b --fields id --dialect sqlite",
         "--fields goes with one table only"},
        {"--table t_a --table t_b --key id --on-conflict skip --dialect sqlite",
         "--key goes with one table only"},
        {"--table t_a --table t_b --start 2 --dialect sqlite", "--start goes with one table only"},
        {"--table t_a --table t_b --dialect sqlite --drop-table",
         "--drop-table and --if-not-exists go with --create-table"},
        {"--table t_a --table t_b", "several tables need --dialect"},
        {"--all-tables --dialect classic", "several tables need --dialect"},
        {"--table t_a --table t_a --dialect sqlite", "--table t_a given twice"},
        {"--all-tables --table t_a --dialect sqlite", "give --table or --all-tables"},
        {"--table t_a --as t_a --split-rows 2", "--split-rows needs --dialect"},
        {"--table t_a --as t_a --dialect sqlite --split-rows 0",
         "--split-rows takes a whole number"},
    };
    for (const auto& c : cases) {
        const TProgramRun run =
            Cli(std::string(c.options) + " --output " + ShellQuote(dir.File("never.sql")));
        // Status 2 marks a refusal of the arguments themselves.
        EXPECT_EQ(run.exitCode, 2) << c.options << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << run.err;
    }
    // The one case without --output, reaching the check that --split-rows needs a file.
    const TProgramRun toStdout = Cli("--table t_a --as t_a --dialect sqlite --split-rows 2");
    EXPECT_EQ(toStdout.exitCode, 2);
    EXPECT_NE(toStdout.err.find("--split-rows needs --output FILE"), std::string::npos)
        << toStdout.err;
}

}  // namespace
