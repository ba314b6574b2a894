// Scripts written with --on-conflict load twice into a real SQLite file through sqlite3, and the
// options that cannot work together are refused before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "generate/test_support.h"
#include "tests/cli/conflict_support.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

// Fills the hooks of ConflictRoundTrip with two SQLite files: generate reads `source` through the
// alias LITE, and sqlite3 loads the script into `target`. The extra table nokey, which has no
// primary key, serves the tests of --key.
class SqliteConflict : public ConflictRoundTrip {
  protected:
    void SetUp() override {
        // Only the source is an alias; the target file is reached directly by sqlite3 and
        // SqliteFile.
        WriteBytes(aliases, "[LITE]\nDRIVER=SQLITE\nPATH=" + source + "\n");
    }
    void MakeSource() override {
        // nokey is rebuilt with src on each call, so the cases that call MakeSource again start
        // from the same two rows.
        SqliteFile(source).Exec(
            "DROP TABLE IF EXISTS src; CREATE TABLE src(id INTEGER PRIMARY KEY, a TEXT, \"order\" INTEGER);"
            "DROP TABLE IF EXISTS nokey; CREATE TABLE nokey(id INTEGER, a TEXT);"
            "INSERT INTO nokey VALUES (1, 'x'), (2, 'y');" +
            std::string(kConflictSourceRows));
    }
    void ChangeSource() override { SqliteFile(source).Exec(kConflictSourceChange); }
    std::vector<TCells> SourceRows() override {
        return SqliteFile(source).Rows("SELECT * FROM src ORDER BY id");
    }
    void MakeTarget() override {
        SqliteFile(target).Exec(
            "DROP TABLE IF EXISTS dst; CREATE TABLE dst(id INTEGER PRIMARY KEY, a TEXT, \"order\" INTEGER);");
    }
    std::vector<TCells> TargetRows() override {
        return SqliteFile(target).Rows("SELECT * FROM dst ORDER BY id");
    }
    TProgramRun Generate(const std::string& options) override {
        return Cli("--table src --as dst --dialect sqlite " + options);
    }
    TProgramRun Load() override {
        // -bail stops sqlite3 at the first failing statement with a non-zero status.
        return RunProgram(dir, "sqlite3 -bail " + ShellQuote(target) + " < " + ShellQuote(script));
    }

    // kestrow-cli generate from the alias LITE into the script.
    TProgramRun Cli(const std::string& options) const {
        return RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias LITE --output " + ShellQuote(script) + " " +
                                   options);
    }

    std::string source = dir.File("source.db");
    std::string target = dir.File("target.db");
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(SqliteConflict, LoadingTwiceLeavesTheTableOfOneLoadAndAChangedSourceArrives) {
    RunConflictCases();
}

TEST_F(SqliteConflict, PlainInsertsStillFailOnTheSecondLoad) { RunPlainInsertsFailTwice(); }

// Sources that give no key of their own take one from --key; an update of a key that is every
// column leaves nothing to set and loads as a skip.
TEST_F(SqliteConflict, AKeyGivenByHandServesSelectsTablesWithoutOneAndKeyOnlyColumns) {
    // Each case gives kestrow-cli options, the target table to create, and the rows dst must hold
    // after the script has loaded twice.
    const struct {
        const char* name;
        const char* options;
        const char* targetTable;
        std::vector<TCells> rows;
    } cases[] = {
        {"a SELECT", "--sql 'SELECT id, a FROM src WHERE id < 3' --key id",
         "CREATE TABLE dst(id INTEGER PRIMARY KEY, a TEXT)",
         {{"1", "one"}, {"2", "two;'s"}}},
        {"a table without a primary key", "--table nokey --key id",
         "CREATE TABLE dst(id INTEGER PRIMARY KEY, a TEXT)",
         {{"1", "x"}, {"2", "y"}}},
        {"a key of every selected column", "--table src --fields id",
         "CREATE TABLE dst(id INTEGER PRIMARY KEY)",
         {{"1"}, {"2"}, {"3"}, {"5"}}},
        {"a key of two columns", "--table nokey --fields a,id --key id,a --rows-per-statement 2",
         "CREATE TABLE dst(a TEXT, id INTEGER, PRIMARY KEY (id, a))",
         {{"x", "1"}, {"y", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSource();
        // dst is dropped and made again for each case, because the cases give it different
        // columns.
        SqliteFile(target).Exec(std::string("DROP TABLE IF EXISTS dst; ") + c.targetTable);
        // The second load meets every key already present, so it passes only if --on-conflict
        // update turns each clash into an update, or into a skip when no column is left to set.
        for (int load = 0; load < 2; ++load) {
            const TProgramRun generated =
                Cli(std::string(c.options) + " --as dst --dialect sqlite --on-conflict update");
            ASSERT_EQ(generated.exitCode, 0) << generated.err;
            const TProgramRun loaded = Load();
            // On failure the script is printed too, to show the statement that failed.
            ASSERT_EQ(loaded.exitCode, 0) << loaded.err << ReadBytes(script);
        }
        // In the two-column key case, dst keeps the column order of --fields, a then id, so each
        // expected row reads {"x", "1"}.
        EXPECT_EQ(SqliteFile(target).Rows("SELECT * FROM dst ORDER BY id"), c.rows);
    }
}

// Each wrong combination ends with a usage error (status 2) that says what is wrong, and the
// output file is not made.
TEST_F(SqliteConflict, WrongCombinationsAreUsageErrors) {
    // The source tables must exist, because the last case only fails after the run finds that
    // nokey has no primary key.
    MakeSource();
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--table src --on-conflict skip", "--on-conflict and --key need --dialect"},
        {"--table src --dialect classic --on-conflict update --key id",
         "--on-conflict and --key need --dialect"},
        {"--table src --key id", "--on-conflict and --key need --dialect"},
        {"--table src --dialect sqlite --on-conflict replace", "--on-conflict takes error, skip or update"},
        {"--table src --dialect postgres --key id", "--key goes with --on-conflict skip or update"},
        {"--table src --dialect mysql --on-conflict error --key id",
         "--key goes with --on-conflict skip or update"},
        {"--table src --dialect sqlite --on-conflict skip --key id,", "--key takes field names"},
        {"--sql 'SELECT * FROM src' --dialect sqlite --on-conflict skip",
         "need --key FIELDS for a SELECT"},
        {"--table nokey --dialect postgres --on-conflict update",
         "need --key FIELDS for the table nokey, which has no primary key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // Removing the script first means the exists check below sees only what this run wrote.
        std::remove(script.c_str());
        const TProgramRun run = Cli(std::string(c.options) + " --as dst");
        // Status 2 marks a usage error, as distinct from the status 1 of a run that fails while it
        // works.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(script));
    }
}

// A key field left out of the fields written cannot find a row: the run says which one.
TEST_F(SqliteConflict, AKeyFieldThatIsNotWrittenStopsTheRun) {
    MakeSource();
    // --fields a,order leaves out id, the primary key of src, which --on-conflict skip would match
    // rows on.
    const TProgramRun run =
        Cli("--table src --fields a,order --as dst --dialect sqlite --on-conflict skip");
    // Status 1 rather than 2: every option is valid on its own, and the missing key field is found
    // only once the table's key is known.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The key field id is not among the selected fields"), std::string::npos)
        << run.err;
}

}  // namespace
