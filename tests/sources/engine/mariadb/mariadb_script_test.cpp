// Scripts on MariaDB: inside a transaction plain statements travel many to one text, the failing
// one is still named by its line, and a statement after which MariaDB would commit on its own
// cannot end the run's transaction.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "mariadb_fixture.h"
#include "script/script_helpers.h"

namespace kestrow {
namespace {

using testing::MariaDbExecAsRoot;
using testing::ScriptFailure;

class MariaDbScriptTest : public testing::MariaDbTest {
  protected:
    void SetUp() override {
        MariaDbTest::SetUp();
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS script_t, made_here;"
            "CREATE TABLE script_t(id INT PRIMARY KEY, name TEXT)");
    }
    static std::string Ids() {
        return MariaDbExecAsRoot(
            "SELECT COALESCE(GROUP_CONCAT(id ORDER BY id), '') FROM script_t");
    }
};

std::string Inserts(int count, int failing, const std::string& failure) {
    std::string script;
    for (int i = 0; i < count; ++i) {
        script += i == failing ? failure + "\n"
                               : "INSERT INTO script_t VALUES (" + std::to_string(i) +
                                     ", 'Zoë € -- not a comment');\n";
    }
    return script;
}

// Wherever in the texts the failing statement lies (first, last of a text, first of the next),
// its own line is named and nothing of the script stays.
TEST_F(MariaDbScriptTest, AFailureInsideJoinedStatementsNamesItsLine) {
    for (const int failing : {0, 1, 255, 256, 400}) {
        SCOPED_TRACE(failing);
        EXPECT_EQ(ScriptFailure(database,
                                Inserts(500, failing, "INSERT INTO script_t VALUES (-1, 'x'), (-1, 'y');"),
                                true),
                  "Duplicate entry '-1' for key 'PRIMARY' | Error on line " + std::to_string(failing));
        EXPECT_EQ(Ids(), "");
    }
    // A syntax error too.
    const std::string syntax =
        ScriptFailure(database, Inserts(300, 299, "INSERT INTO script_t VALUES (1 'x');"), true);
    EXPECT_EQ(syntax.substr(0, 30), "You have an error in your SQL ");
    EXPECT_EQ(syntax.substr(syntax.rfind(" | ")), " | Error on line 299");
    EXPECT_EQ(Ids(), "");
}

// Statements that may not share a text (one with a backslash in a quote, an unclosed comment
// form) run alone in their place, and what they mean does not change.
TEST_F(MariaDbScriptTest, StatementsThatCannotShareATextRunAlone) {
    const std::string script =
        "INSERT INTO script_t VALUES (1, 'a');\n"
        "INSERT INTO script_t VALUES (2, 'back\\\\slash');\n"
        "INSERT INTO script_t VALUES (3, /* c */ 'c');\n"
        "INSERT INTO script_t VALUES (4, 'd') # trailing\n;\n"
        "UPDATE script_t SET name = CONCAT(name, '!') WHERE id = 4;\n";
    EXPECT_EQ(ScriptFailure(database, script, true), "");
    EXPECT_EQ(Ids(), "1,2,3,4");
    EXPECT_EQ(MariaDbExecAsRoot("SELECT name FROM script_t WHERE id = 2"), "back\\slash");
    EXPECT_EQ(MariaDbExecAsRoot("SELECT name FROM script_t WHERE id = 4"), "d!");
}

// MariaDB would commit before DDL: inside the run's transaction it fails at its line before it
// runs, and everything before it is rolled back. Outside a transaction it runs as written.
TEST_F(MariaDbScriptTest, AStatementThatWouldCommitCannotEndTheTransaction) {
    const std::string script =
        "INSERT INTO script_t VALUES (1, 'a');\n"
        "CREATE TABLE made_here(x INT);\n"
        "INSERT INTO script_t VALUES (2, 'b');\n";
    EXPECT_EQ(ScriptFailure(database, script, true),
              "MariaDB commits the open transaction before CREATE, which would end the script's "
              "transaction: the statement is refused | Error on line 1");
    EXPECT_EQ(Ids(), "");
    EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM information_schema.TABLES WHERE"
                                " TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'made_here'"),
              "0");
    // A temporary table commits nothing.
    EXPECT_EQ(ScriptFailure(database,
                            "CREATE TEMPORARY TABLE scratch(x INT);\n"
                            "INSERT INTO script_t VALUES (5, 'e');\n",
                            true),
              "");
    EXPECT_EQ(Ids(), "5");
    EXPECT_EQ(ScriptFailure(database, script, false), "");
    EXPECT_EQ(Ids(), "1,2,5");
}

}  // namespace
}  // namespace kestrow

namespace kestrow {
namespace {

// The classic script of a MariaDB table is byte for byte the script of the same rows in SQLite.
TEST_F(MariaDbScriptTest, ClassicScriptIsTheSameAsFromSqlite) {
    const char* rows =
        "INSERT INTO same VALUES (1, 'it''s', 'line\nbreak', -7916092.1775, -288.797751439372,"
        " '1977-04-10', '2009-11-27 09:07:57', 1),"
        " (2, 'tab\there', NULL, 0.5, NULL, '1940-01-01', '2000-01-01 00:00:00', 0),"
        " (3, '', 'Zoë', 12, 0.1, '2010-12-31', '2024-12-31 23:59:59', 1);";
    MariaDbExecAsRoot(
        std::string("DROP TABLE IF EXISTS same; CREATE TABLE same(id INT PRIMARY KEY, name TEXT,"
                    " city TEXT, amount DECIMAL(12,4), ratio DOUBLE, born DATE, updated DATETIME,"
                    " active BOOLEAN);") +
        rows);
    testing::TempDir dir;
    TAlias lite;
    lite.name = "LITE";
    lite.params = {{"DRIVER", "SQLITE"}, {"PATH", dir.File("same.db")}};
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("same.db").c_str(), &file), SQLITE_OK);
    const std::string create =
        std::string("CREATE TABLE same(id integer PRIMARY KEY, name text, city text, amount real,"
                    " ratio double precision, born date, updated timestamp, active boolean);") +
        rows;
    EXPECT_EQ(sqlite3_exec(file, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(file);
    TSession liteSession{{lite}};
    TDatabase liteDatabase{liteSession};
    liteDatabase.SetAliasName("LITE");
    const std::string fromSqlite = testing::GeneratedInserts(liteDatabase, "same", "same");
    EXPECT_NE(fromSqlite.find("\"T\""), std::string::npos);
    EXPECT_EQ(testing::GeneratedInserts(database, "same", "same"), fromSqlite);
}

}  // namespace
}  // namespace kestrow
