// Scripts written with --dialect mysql --on-conflict load twice into a real MariaDB server
// through the mariadb client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generate/test_support.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "tests/cli/mariadb_client.h"
#include "tests/cli/conflict_support.h"
#include "tests/cli/round_trip_support.h"

namespace {

using namespace kestrow::testing;

// Fills the hooks of ConflictRoundTrip for MariaDB: the source is the SQLite file `source`, read
// by kestrow-cli through the alias LITE, and the target is the table dst on the test MariaDB
// server, loaded and read with the mariadb client.
class MariaDbConflict : public ConflictRoundTrip {
  protected:
    // The alias only names the source file; MakeSource creates the table in it later.
    void SetUp() override { WriteBytes(aliases, "[LITE]\nDRIVER=SQLITE\nPATH=" + source + "\n"); }
    void MakeSource() override {
        SqliteFile(source).Exec(
            "DROP TABLE IF EXISTS src; CREATE TABLE src(id INTEGER PRIMARY KEY, a TEXT, \"order\" INTEGER);" +
            std::string(kConflictSourceRows));
    }
    void ChangeSource() override { SqliteFile(source).Exec(kConflictSourceChange); }
    std::vector<TCells> SourceRows() override {
        return SqliteFile(source).Rows("SELECT * FROM src ORDER BY id");
    }
    // `order` is backquoted because it is a reserved word, as the source quotes it with double
    // quotes. utf8mb4 lets dst hold any UTF-8 text from the source.
    void MakeTarget() override {
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS dst; CREATE TABLE dst(id BIGINT PRIMARY KEY, "
            "a LONGTEXT CHARACTER SET utf8mb4, `order` BIGINT)");
    }
    std::vector<TCells> TargetRows() override {
        // -N drops the header line and -B prints tab-separated rows, the form BatchRows splits
        // into cells.
        const TProgramRun read = RunProgram(dir, Client("-N -B -e 'SELECT * FROM dst ORDER BY id'"));
        EXPECT_EQ(read.exitCode, 0) << read.err;
        return BatchRows(read.out);
    }
    TProgramRun Generate(const std::string& options) override {
        return RunProgram(dir, std::string(KESTROW_CLI) + " --aliases " + ShellQuote(aliases) +
                                   " generate --alias LITE --table src --as dst --dialect mysql"
                                   " --output " +
                                   ShellQuote(script) + " " + options);
    }
    // The script goes to the client on standard input, with no options beyond those MariaDbClient
    // adds.
    TProgramRun Load() override { return RunProgram(dir, Client("") + " < " + ShellQuote(script)); }

    std::string Client(const std::string& options) const { return MariaDbClient(server, options); }

    // Each fixture gets its handle to the test server when it is constructed.
    TMariaDbTestServer server = MariaDbTestServer();
    std::string source = dir.File("source.db");
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(MariaDbConflict, LoadingTwiceLeavesTheTableOfOneLoadAndAChangedSourceArrives) {
    RunConflictCases();
}

TEST_F(MariaDbConflict, PlainInsertsStillFailOnTheSecondLoad) { RunPlainInsertsFailTwice(); }

}  // namespace
