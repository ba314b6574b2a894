// Scripts written with --dialect sqlite load back exactly: through the sqlite3 shell (standard
// input and .read) and through kestrow-cli exec, value for value as quote() shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generate/test_support.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

// The three ways a script gets into an SQLite file. {db} and {script} are replaced by the
// quoted paths.
struct TLoader {
    const char* name;
    const char* command;
};
const TLoader kShellLoaders[] = {
    {"sqlite3 reading standard input", "sqlite3 -bail {db} < {script}"},
    {"sqlite3 .read", "sqlite3 {db} '.bail on' \".read {script}\""},
};
const TLoader kExecLoader = {"kestrow-cli exec",
                             "{cli} --aliases {aliases} exec --alias TARGET {script}"};
const TLoader kShellExecLoader = {
    "kestrow-cli exec --split shell",
    "{cli} --aliases {aliases} exec --alias TARGET --split shell {script}"};

class SqliteRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        SqliteFile(source).Exec(std::string(kSqliteEverything) + SqliteEverythingRows());
        WriteBytes(aliases, "[SOURCE]\nDRIVER=SQLITE\nPATH=" + source +
                                "\n[TARGET]\nDRIVER=SQLITE\nPATH=" + target + "\n");
    }

    // kestrow-cli generate from the source table into `script`, with more options.
    TProgramRun Generate(const std::string& options) const {
        return RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias SOURCE --table everything --as everything"
                                   " --dialect sqlite --output " +
                                   ShellQuote(script) + " " + options);
    }

    // A fresh target file holding an empty table of the source's definition, plus `setup`.
    void FreshTarget(const std::string& setup = "") const {
        std::filesystem::remove(target);
        SqliteFile(target).Exec(std::string(kSqliteEverything) + setup);
    }

    TProgramRun Load(const TLoader& loader) const {
        std::string command = loader.command;
        const auto put = [&command](const std::string& name, const std::string& value) {
            const std::size_t at = command.find(name);
            if (at != std::string::npos) command.replace(at, name.size(), value);
        };
        put("{db}", ShellQuote(target));
        put("{script}", script);  // a folder made by mkdtemp: no blanks or quotes
        put("{cli}", KESTROW_CLI);
        put("{aliases}", ShellQuote(aliases));
        return RunProgram(dir, command);
    }

    // Loads the script into a fresh target and compares the table with `expected`.
    void ExpectLoadsBack(const TLoader& loader, const std::vector<TCells>& expected) const {
        SCOPED_TRACE(loader.name);
        FreshTarget();
        const TProgramRun loaded = Load(loader);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(QuotedRows(target, "everything"), expected);
    }

    TempDir dir;
    std::string source = dir.File("source.db");
    std::string target = dir.File("target.db");
    std::string aliases = dir.File("aliases.conf");
    std::string script = dir.File("script.sql");
};

TEST_F(SqliteRoundTrip, EveryValueLoadsBackExactlyThroughEachRunner) {
    const TProgramRun generated = Generate("");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::vector<TCells> expected = QuotedRows(source, "everything");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSqliteEverythingRows));

    std::vector<TLoader> loaders(std::begin(kShellLoaders), std::end(kShellLoaders));
    loaders.push_back(kExecLoader);
    loaders.push_back(kShellExecLoader);
    for (const TLoader& loader : loaders) ExpectLoadsBack(loader, expected);
}

// One INSERT takes up to N records; every grouping loads back the same table.
TEST_F(SqliteRoundTrip, RowsPerStatement) {
    const std::vector<TCells> expected = QuotedRows(source, "everything");
    for (const int rows : {1, 2, kSqliteEverythingRows, kSqliteEverythingRows + 1}) {
        SCOPED_TRACE("--rows-per-statement " + std::to_string(rows));
        const TProgramRun generated = Generate("--rows-per-statement " + std::to_string(rows));
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        const std::string text = ReadBytes(script);
        EXPECT_EQ(CountOf(text, "INSERT INTO"), (kSqliteEverythingRows + rows - 1) / rows);
        EXPECT_EQ(CountOf(text, "),\r\n("),
                  kSqliteEverythingRows - (kSqliteEverythingRows + rows - 1) / rows);
        for (const TLoader& loader : {kShellLoaders[0], kExecLoader})
            ExpectLoadsBack(loader, expected);
    }
}

// Transactions of two records; the third (records 5 and 6) meets a key the target already has.
// The shell and kestrow-cli exec stop there: the first two transactions stay, nothing of the
// third does.
TEST_F(SqliteRoundTrip, FailedTransactionLeavesTheCommittedOnes) {
    const TProgramRun generated = Generate("--rows-per-statement 1 --transaction --commit-every 2");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::string text = ReadBytes(script);
    EXPECT_EQ(text.rfind("BEGIN;\r\n\r\n", 0), 0u) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with(";\r\n\r\nCOMMIT;\r\n\r\n"));
    EXPECT_EQ(CountOf(text, "BEGIN;\r\n\r\n"), 4);
    EXPECT_EQ(CountOf(text, "COMMIT;\r\n\r\n"), 4);

    std::vector<TCells> expected = QuotedRows(source, "everything");
    expected.resize(4);
    std::vector<TLoader> loaders(std::begin(kShellLoaders), std::end(kShellLoaders));
    loaders.push_back(kExecLoader);
    for (const TLoader& loader : loaders) {
        SCOPED_TRACE(loader.name);
        FreshTarget("INSERT INTO everything(id, s) VALUES (5, 'already here');");
        const TProgramRun loaded = Load(loader);
        EXPECT_NE(loaded.exitCode, 0);
        EXPECT_NE(loaded.err.find("UNIQUE"), std::string::npos) << loaded.err;
        const SqliteFile file(target);
        EXPECT_EQ(
            file.Scalar("SELECT group_concat(id) FROM (SELECT id FROM everything ORDER BY id)"),
            "1,2,3,4,5");
        EXPECT_EQ(file.Scalar("SELECT s FROM everything WHERE id = 5"), "already here");
        std::vector<TCells> loadedRows = QuotedRows(target, "everything");
        loadedRows.resize(4);
        EXPECT_EQ(loadedRows, expected);
    }
}

// Written to a name ending in .gz or .zst the script comes out compressed: the shell reads it
// through zcat or zstdcat and loads the same table as from the plain file, the hard values and
// records long enough for many compressed blocks alike.
TEST_F(SqliteRoundTrip, CompressedOutputLoadsTheSameTable) {
    SqliteFile(source).Exec(
        "INSERT INTO everything(id, i8, r, s, m, b) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
        "SELECT x + 1 FROM c WHERE x < 3000) SELECT 100 + x, x * 7919, x / 7.0, 'text ' || x, "
        "hex(randomblob(640)), randomblob(8) FROM c;");
    const std::vector<TCells> expected = QuotedRows(source, "everything");
    struct Output {
        const char* name;
        const char* reader;
    };
    const Output outputs[] = {
        {"script.sql", "cat"}, {"script.sql.gz", "zcat"}, {"script.sql.zst", "zstdcat"}};
    std::uintmax_t plainSize = 0;
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        script = dir.File(output.name);
        for (const char* options : {"", "--rows-per-statement 50 --transaction --commit-every 1000"}) {
            SCOPED_TRACE(options);
            const TProgramRun generated = Generate(options);
            ASSERT_EQ(generated.exitCode, 0) << generated.err;
            FreshTarget();
            const TProgramRun loaded =
                RunProgram(dir, std::string(output.reader) + " " + ShellQuote(script) +
                                    " | sqlite3 -bail -cmd 'PRAGMA synchronous = OFF' " +
                                    ShellQuote(target));
            EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
            EXPECT_TRUE(QuotedRows(target, "everything") == expected);
        }
        // Several megabytes, so many compressed blocks; random bytes keep them from shrinking much.
        const std::uintmax_t size = std::filesystem::file_size(script);
        if (plainSize == 0) {
            plainSize = size;
            EXPECT_GT(size, 3u << 20);
        } else {
            EXPECT_LT(size, plainSize * 3 / 4);
        }
    }
}

}  // namespace

namespace {

using namespace kestrow::testing;

// Decimals wider than a double: a NUMERIC column keeps the nearest INTEGER or REAL, and that is
// what has to come back, also beyond the range of the field's four-decimal value.
TEST(SqliteRoundTripWide, NumericHoldsWhatSqliteStores) {
    TempDir dir;
    const std::string source = dir.File("source.db"), target = dir.File("target.db");
    const std::string definition = "CREATE TABLE wide(id INTEGER PRIMARY KEY, n NUMERIC(38,20));";
    SqliteFile(source).Exec(
        definition +
        "INSERT INTO wide VALUES (1, '-12345678901234567.12345678901234567890'),"
        " (2, '99999999999999999.99999999999999999999'), (3, 1e20),"
        " (4, -9223372036854775808), (5, '123456789012345.6789');");
    SqliteFile(target).Exec(definition);
    WriteBytes(dir.File("aliases.conf"), "[SOURCE]\nDRIVER=SQLITE\nPATH=" + source + "\n");
    const std::string script = dir.File("script.sql");
    const TProgramRun generated = RunProgram(
        dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(dir.File("aliases.conf")) +
                 " generate --alias SOURCE --table wide --as wide --dialect sqlite --output " +
                 ShellQuote(script));
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const TProgramRun loaded =
        RunProgram(dir, "sqlite3 -bail " + ShellQuote(target) + " < " + ShellQuote(script));
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(QuotedRows(target, "wide"), QuotedRows(source, "wide"));
}

// Every stored integer goes into the script as its digits, whatever the column's declared type.
// The classic form writes a float field's value with 15 digits: it stops at an integer that the
// field's double cannot hold instead of writing another number.
TEST_F(SqliteRoundTrip, StoredIntegersLoadBackExactlyWhateverTheDeclaredType) {
    SqliteFile(source).Exec(kSqliteWideIntegers);
    const std::string generate = std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                 " generate --alias SOURCE --table wide --as wide --output " +
                                 ShellQuote(script) + " --dialect ";
    const TProgramRun generated = RunProgram(dir, generate + "sqlite");
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    EXPECT_NE(ReadBytes(script).find("(2, 12345678901234567, -9223372036854775808, "
                                     "9223372036854775807, \r\n12345678901234567, "
                                     "12345678901234567);"),
              std::string::npos)
        << ReadBytes(script);
    const std::vector<TCells> expected = QuotedRows(source, "wide");
    for (const TLoader& loader : {kShellLoaders[0], kExecLoader}) {
        SCOPED_TRACE(loader.name);
        std::filesystem::remove(target);
        SqliteFile(target).Exec(std::string(kSqliteWideIntegers) + "DELETE FROM wide;");
        const TProgramRun loaded = Load(loader);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(QuotedRows(target, "wide"), expected);
    }

    const TProgramRun classic = RunProgram(dir, generate + "classic");
    EXPECT_EQ(classic.exitCode, 1);
    EXPECT_NE(classic.err.find("Invalid value '12345678901234567' for field 'n'"),
              std::string::npos)
        << classic.err;
    EXPECT_EQ(ReadBytes(script),
              "INSERT INTO wide \r\n(id, n, d, m, u, x)\r\nVALUES \r\n"
              "(1, 1.5, 0.1, 12.34, 2.5, 7);\r\n\r\n");
}

// A column name holding a line break and ";" would split its statement when Kestrow's own runner
// loads the script, and run what follows as a statement of its own. The run refuses the name in
// every dialect before it writes anything: piped into kestrow-cli exec, nothing is dropped.
TEST_F(SqliteRoundTrip, AColumnNameThatWouldSplitItsStatementStopsTheRun) {
    SqliteFile(source).Exec(
        "CREATE TABLE s(id INTEGER PRIMARY KEY, \"a);\nDROP TABLE s;\n--\" INTEGER);"
        "INSERT INTO s VALUES (1, 2);");
    for (const char* dialect : {"classic", "sqlite", "postgres", "mysql"}) {
        SCOPED_TRACE(dialect);
        FreshTarget("CREATE TABLE s(id INTEGER PRIMARY KEY, \"a);\nDROP TABLE s;\n--\" INTEGER);");
        const TProgramRun piped =
            RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                " generate --alias SOURCE --table s --as s --dialect " + dialect +
                                " 2>" + ShellQuote(dir.File("generate.err")) + " | " + KESTROW_CLI +
                                " --aliases " + ShellQuote(aliases) + " exec --alias TARGET -");
        const std::string err = ReadBytes(dir.File("generate.err"));
        EXPECT_NE(err.find("Field 'a);\\nDROP TABLE s;\\n--': a script cannot carry a column "
                           "name holding a line break."),
                  std::string::npos)
            << err;
        EXPECT_EQ(SqliteFile(target).Scalar(
                      "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 's'"),
                  "1")
            << piped.out << piped.err;

        std::filesystem::remove(script);
        const TProgramRun toFile =
            RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                " generate --alias SOURCE --table s --as s --dialect " + dialect +
                                " --output " + ShellQuote(script));
        EXPECT_EQ(toFile.exitCode, 1) << toFile.err;
        EXPECT_FALSE(std::filesystem::exists(script));
    }
}

}  // namespace
