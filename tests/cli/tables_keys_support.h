// The scenario of a script of several tables that makes its own tables, played on every target
// engine: the chain t_a <- t_b <- t_c and the cycle t_x <-> t_y, written with --create-table
// --drop-table, load into an empty database that checks its keys, and again over what the first
// load left; the keys are there afterwards; a row whose parent is missing still fails; a key to a
// table left out of the script is left out with a comment. With --if-not-exists instead of
// --drop-table the second load keeps the tables and their keys.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/script_output.h"
#include "sources/engine/driver.h"
#include "tests/cli/round_trip_support.h"
#include "tests/cli/tables_support.h"

namespace kestrow::testing {

// The rows of the cycle t_x(id, y_id) <-> t_y(id, x_id), which a source that checks its keys
// takes too; the statements read the same on every engine.
inline constexpr const char* kCycleRows =
    "INSERT INTO t_x VALUES (1, NULL), (2, NULL);"
    "INSERT INTO t_y VALUES (1, 1), (2, 2);"
    "UPDATE t_x SET y_id = 3 - id;";
// The cycle in an SQLite file, its keys declared in CREATE TABLE.
inline void MakeSqliteCycle(const std::string& path) {
    SqliteFile(path).Exec(
        "CREATE TABLE t_x(id INTEGER PRIMARY KEY, y_id INTEGER REFERENCES t_y(id));"
        "CREATE TABLE t_y(id INTEGER PRIMARY KEY, x_id INTEGER REFERENCES t_x(id));" +
        std::string(kCycleRows));
}
// A key of two fields given in another order than the parent's primary key, and a key of a table
// to itself whose first row refers to a later one; the statements read the same on every engine.
inline constexpr const char* kPairAndSelfTables =
    "CREATE TABLE fk_pair(p integer, q integer, PRIMARY KEY (p, q));"
    "CREATE TABLE fk_c(id integer PRIMARY KEY, x integer, y integer,"
    " FOREIGN KEY (y, x) REFERENCES fk_pair(q, p));"
    "CREATE TABLE fk_b(id integer PRIMARY KEY, up integer REFERENCES fk_b(id));"
    "INSERT INTO fk_pair VALUES (1, 10), (2, 20);"
    "INSERT INTO fk_c VALUES (1, 1, 10), (2, 2, 20);"
    "INSERT INTO fk_b VALUES (2, NULL); INSERT INTO fk_b VALUES (1, 2);";
inline const std::vector<std::string> kKeyedTables = {"t_a", "t_b", "t_c", "t_x", "t_y"};
// Children before parents, the cycle split by the chain.
inline constexpr const char* kKeyedTableOptions =
    "--table t_y --table t_c --table t_x --table t_b --table t_a";

class TablesWithKeys : public TablesRoundTrip {
  protected:
    // The cycle at the source, its keys as the engine declares them, with kCycleRows.
    virtual void MakeSourceCycle() = 0;
    // Runs `sql` at the source, the user of the script allowed to read what it makes.
    virtual void ExecAtSource(const std::string& sql) = 0;
    // The target without any of kKeyedTables and the tables of kPairAndSelfTables.
    virtual void EmptyTarget() = 0;
    // The foreign keys of a table at the target, as the engine's driver reads them.
    virtual std::vector<TForeignKey> TargetKeys(const std::string& table) = 0;
    // kestrow-cli generate of the tables `tables` (--table options) into `output`.
    virtual TProgramRun GenerateTables(const std::string& tables, const std::string& output,
                                       const std::string& options) = 0;

    TProgramRun Generate(const std::string& output, const std::string& options) override {
        return GenerateTables("--table t_c --table t_b --table t_a", output, options);
    }

    // The script's files: `output`, or its parts.
    static std::vector<std::string> Files(const std::string& output, bool split) {
        if (!split) return {output};
        std::vector<std::string> files;
        for (int part = 1; std::filesystem::exists(PartFileName(output, part)); ++part) {
            files.push_back(PartFileName(output, part));
        }
        return files;
    }

    void ExpectKeysAtTarget() {
        const struct {
            const char* table;
            const char* field;
            const char* parent;
        } expected[] = {
            {"t_a", nullptr, nullptr}, {"t_b", "a_id", "t_a"}, {"t_c", "b_id", "t_b"},
            {"t_x", "y_id", "t_y"},    {"t_y", "x_id", "t_x"},
        };
        for (const auto& e : expected) {
            const std::vector<TForeignKey> keys = TargetKeys(e.table);
            if (e.field == nullptr) {
                EXPECT_TRUE(keys.empty()) << e.table;
                continue;
            }
            ASSERT_EQ(keys.size(), 1u) << e.table;
            EXPECT_EQ(keys[0].fields, std::vector<std::string>{e.field}) << e.table;
            // A parent in another schema than the reader's is named with it.
            const std::string& parent = keys[0].parent;
            EXPECT_EQ(parent.substr(parent.rfind('.') + 1), e.parent) << e.table;
            EXPECT_EQ(keys[0].parentFields, std::vector<std::string>{"id"}) << e.table;
        }
    }

    void RunKeyCases() {
        MakeSourceCycle();
        const struct {
            const char* options;
            bool split;
        } cases[] = {
            {"--drop-table", false},
            {"--drop-table --transaction", false},
            {"--drop-table --transaction --commit-every 2 --rows-per-statement 3", false},
            {"--drop-table --split-rows 4 --transaction", true},
            {"--drop-table --split-rows 7", true},
            // The second load finds the tables, their rows and their keys there.
            {"--if-not-exists --on-conflict skip --transaction", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.options);
            const std::string output = dir.File("keyed.sql");
            for (const std::string& file : Files(output, true)) std::filesystem::remove(file);
            const TProgramRun generated = GenerateTables(
                kKeyedTableOptions, output, std::string("--create-table ") + c.options);
            ASSERT_EQ(generated.exitCode, 0) << generated.err;
            EXPECT_NE(generated.err.find("Done: 14 records in 5 tables."), std::string::npos)
                << generated.err;
            const std::vector<std::string> files = Files(output, c.split);
            ASSERT_FALSE(files.empty());
            EmptyTarget();
            // Into an empty database, and again over the tables and keys the first load made.
            for (const char* load : {"empty", "again"}) {
                SCOPED_TRACE(load);
                ASSERT_NO_FATAL_FAILURE(LoadInOrder(files));
                for (const std::string& table : kKeyedTables) {
                    EXPECT_EQ(TargetRows(table), SourceRows(table)) << table;
                }
                ExpectKeysAtTarget();
            }
        }
        EmptyTarget();
    }

    // A row of t_b whose parent is missing fails the load, with or without a transaction.
    void RunViolationCases() {
        MakeSourceCycle();
        for (const char* options : {"", "--transaction"}) {
            SCOPED_TRACE(options);
            const std::string output = dir.File("broken.sql");
            const TProgramRun generated = GenerateTables(
                kKeyedTableOptions, output, std::string("--create-table --drop-table ") + options);
            ASSERT_EQ(generated.exitCode, 0) << generated.err;
            std::string script = ReadBytes(output);
            const std::size_t row = script.find("(10, 1)");
            ASSERT_NE(row, std::string::npos) << script;
            script.replace(row, 7, "(10, 9)");
            WriteBytes(output, script);
            EmptyTarget();
            EXPECT_NE(Load(output).exitCode, 0);
        }
        EmptyTarget();
    }

    // A target that wants a key's fields in the order of the parent's key takes the pair; a key
    // of a table to itself loads whatever the order of its rows.
    void RunPairAndSelfCase() {
        ExecAtSource(kPairAndSelfTables);
        const std::string output = dir.File("pair.sql");
        const TProgramRun generated =
            GenerateTables("--table fk_c --table fk_b --table fk_pair", output,
                           "--create-table --drop-table --transaction");
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        EmptyTarget();
        const TProgramRun loaded = Load(output);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(TargetRows("fk_c"), SourceRows("fk_c"));
        EXPECT_EQ(TargetRows("fk_b"), SourceRows("fk_b"));
        const std::vector<TForeignKey> pair = TargetKeys("fk_c");
        ASSERT_EQ(pair.size(), 1u);
        EXPECT_EQ(pair[0].fields, (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(pair[0].parentFields, (std::vector<std::string>{"p", "q"}));
        const std::vector<TForeignKey> self = TargetKeys("fk_b");
        ASSERT_EQ(self.size(), 1u);
        EXPECT_EQ(self[0].fields, std::vector<std::string>{"up"});
        EmptyTarget();
    }

    // t_b's key to t_a, which the script leaves out, is left out with a comment; t_c's is kept.
    void RunKeyOutsideCase() {
        const std::string output = dir.File("outside.sql");
        const TProgramRun generated =
            GenerateTables("--table t_c --table t_b", output, "--create-table --drop-table");
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        const std::string script = ReadBytes(output);
        EXPECT_NE(script.find("-- The foreign key of t_b (a_id) to t_a (id) is not written, as "
                              "t_a is not a table of this script."),
                  std::string::npos)
            << script;
        EmptyTarget();
        const TProgramRun loaded = Load(output);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_TRUE(TargetKeys("t_b").empty());
        ASSERT_EQ(TargetKeys("t_c").size(), 1u);
        EXPECT_EQ(TargetRows("t_b"), SourceRows("t_b"));
        EmptyTarget();
    }
};

}  // namespace kestrow::testing
