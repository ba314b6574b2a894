// kestrow-cli end to end: a real SQLite file, the real binary, its output compared byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "generate/test_support.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::TempDir;
using kestrow::testing::WriteBytes;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlite3* db = nullptr;
        sqlite3_open(dir.File("people.db").c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE person(id INTEGER PRIMARY KEY, name VARCHAR(40),"
                               " salary NUMERIC(10,2), born DATE, seen TIMESTAMP, vip BOOLEAN,"
                               " note TEXT);"
                               "INSERT INTO person VALUES"
                               " (1, 'O''Brien', 2500.5, '1970-03-05', '2024-01-31 14:05:09', 1,"
                               "  'tab' || char(9) || 'here #1'),"
                               " (2, NULL, NULL, NULL, NULL, NULL, NULL),"
                               " (3, 'Zoë', -0.25, '1999-12-31', '2000-01-01 00:00:00', 0, '');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        WriteBytes(aliases, "[PEOPLE]\nDRIVER=SQLITE\nPATH=" + dir.File("people.db") +
                                "\n\n[LOCKED]\nDRIVER=SQLITE\nPATH=" + dir.File("people.db") +
                                "\nUSER NAME=owner\n");
    }

    RunResult Run(const std::string& arguments, const std::string& environment = "") {
        const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
        const std::string command = "env LC_ALL=C " + environment + " " + KESTROW_CLI +
                                    " --aliases " + aliases + " " + arguments + " >" + out + " 2>" +
                                    err + " </dev/null";
        RunResult result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadBytes(out);
        result.err = ReadBytes(err);
        return result;
    }

    TempDir dir;
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(CliTest, GenerateMatchesTheFixtureByteForByte) {
    const RunResult result = Run("generate --alias PEOPLE --table person --as PERSON");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, ReadBytes(std::string(KESTROW_CLI_FIXTURES) + "/person.sql"));
    EXPECT_NE(result.err.find("Done: 3 records."), std::string::npos);
    EXPECT_NE(result.err.find("Time: 0 min "), std::string::npos);
}

TEST_F(CliTest, FieldsStartAndOutputFile) {
    const std::string file = dir.File("script.sql");
    const RunResult result =
        Run("generate --alias PEOPLE --sql 'SELECT * FROM person ORDER BY id' --fields NAME,id "
            "--as P --start 3 --output " +
            file);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // Fields in the dataset's order, from record 3 on.
    EXPECT_EQ(ReadBytes(file),
              "INSERT INTO P \r\n(id, name)\r\nVALUES \r\n(3, 'Zo\xc3\xab');\r\n\r\n");
}

TEST_F(CliTest, ListsAliasesAndTables) {
    EXPECT_EQ(Run("aliases").out, "PEOPLE\nLOCKED\n");
    EXPECT_EQ(Run("tables PEOPLE").out, "person\n");
    EXPECT_EQ(Run("tables PEOPLE --system").out, "sqlite_schema\nperson\n");
}

TEST_F(CliTest, LoginTakesThePasswordFromTheEnvironmentOnly) {
    EXPECT_EQ(Run("tables LOCKED --user me", "KESTROW_PASSWORD=pw").status, 0);
    const RunResult refused = Run("tables LOCKED --user me");  // no terminal, no variable
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Cannot connect to database 'G'\n");
}

TEST_F(CliTest, ErrorsAndUsage) {
    struct Case {
        std::string arguments;
        int status;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {"generate --alias PEOPLE --table nosuch --as X", 1, "no such table: nosuch"},
        {"generate --alias PEOPLE --table person --order name --as X", 1,
         "tbTable: No index for fields 'name'"},
        {"generate --alias PEOPLE --table person --fields id,nope --as X", 1,
         "tbTable: Field 'nope' not found"},
        {"generate --alias NOPE --table person --as X", 1, "Unknown alias 'NOPE'"},
        {"generate --alias PEOPLE --table person", 2, "--as is required"},
        {"generate --alias PEOPLE --table person --sql 'select 1' --as X", 2, "one of"},
        {"generate --alias PEOPLE --table person --as X --start 0", 2, "--start"},
        {"frobnicate", 2, "unknown command"},
        {"", 2, "usage:"},
    };
    for (const Case& c : cases) {
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.arguments << ": " << result.err;
    }
}

TEST_F(CliTest, MissingAliasFileIsAnEmptyList) {
    aliases = dir.File("none.conf");
    const RunResult result = Run("aliases");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

}  // namespace
