// A database file made from a script: all of the script or, when a statement fails, nothing of it
// and the engine's own message.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "generate/errors.h"
#include "generate/test_support.h"
#include "sources/engine/sqlite/sqlite_create.h"

namespace kestrow {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The tables of the file, by name, comma-separated.
std::string TablesOf(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string names;
    sqlite3_exec(
        db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_schema ORDER BY name)",
        [](void* out, int, char** values, char**) {
            if (values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &names, nullptr);
    sqlite3_close(db);
    return names;
}

TEST(SqliteCreate, TheScriptRunsWholeOrNotAtAll) {
    const struct {
        const char* what;
        const char* fileContent;  // nullptr: no file yet
        const char* script;
        const char* tables;       // afterwards, when the file can be read
        const char* message;      // part of the failure's message; nullptr: no failure
    } cases[] = {
        {"a new file", nullptr, "CREATE TABLE b(x); CREATE TABLE a(y); INSERT INTO a VALUES (1);",
         "a,b", nullptr},
        {"an empty file", "", "CREATE TABLE a(x);", "a", nullptr},
        {"a failing statement after others", nullptr,
         "CREATE TABLE a(x); INSERT INTO a VALUES (1); garbage;", "", "syntax error"},
        {"a failing statement first", nullptr, "INSERT INTO missing VALUES (1);", "",
         "no such table: missing"},
        {"a file that is no database", "not a database at all, but long enough to be looked at",
         "CREATE TABLE a(x);", nullptr, "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.File("made.db");
        if (c.fileContent != nullptr) WriteBytes(file, c.fileContent);
        try {
            CreateSqliteDatabase(file, c.script);
            EXPECT_EQ(c.message, nullptr) << "no failure";
        } catch (const EDatabaseError& error) {
            ASSERT_NE(c.message, nullptr) << error.Message();
            EXPECT_NE(error.Message().find(c.message), std::string::npos) << error.Message();
        }
        if (c.tables != nullptr) {
            EXPECT_EQ(TablesOf(file), c.tables);
        }
    }
}

TEST(SqliteCreate, AFileThatCannotBeMadeIsRefused) {
    TempDir dir;
    EXPECT_THROW(CreateSqliteDatabase(dir.File("no/such/folder/made.db"), "CREATE TABLE a(x);"),
                 EDatabaseError);
}

}  // namespace
}  // namespace kestrow
