// The schema of a script of several tables: which foreign keys it writes and under what names,
// and, on a real in-memory SQLite that checks its keys, that the keys declared in CREATE TABLE
// let a cycle load and still stop a row whose parent is missing.
#include "generate/tables_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "generate/dialect_registry.h"

namespace kestrow {
namespace {

TColumnSchema Column(std::string name, int keyPosition = 0) {
    TColumnSchema column;
    column.name = std::move(name);
    column.declared = column.base = "integer";
    column.keyPosition = keyPosition;
    column.fieldType = TFieldType::ftLargeint;
    return column;
}

// A table keyed on `id` with the integer columns `others` and `keys`.
TScriptTable Table(std::string name, std::vector<std::string> others,
                   std::vector<TScriptForeignKey> keys = {}) {
    TScriptTable table{std::move(name), {Column("id", 1)}, std::move(keys)};
    for (std::string& other : others) table.columns.push_back(Column(std::move(other)));
    return table;
}

TScriptForeignKey Key(std::string name, std::string field, std::string parent) {
    return {std::move(name), {std::move(field)}, std::move(parent), {"id"}};
}

TEST(TablesSchemaTest, EveryKeyWrittenGetsANameOfItsOwnAcrossTheScript) {
    const std::string longTable(70, 't');
    // Names of 40 "é" (two bytes each) after one or two letters: a cut at an odd or an even byte
    // would split a character.
    std::string odd = "x", even = "xy";
    for (int i = 0; i < 40; ++i) {
        odd += "\xC3\xA9";
        even += "\xC3\xA9";
    }
    const struct {
        const char* name;
        std::vector<TScriptTable> tables;
        std::vector<std::string> expected;  // the name of each key, in order
    } cases[] = {
        {"an empty name is made from the table and the fields",
         {Table("a", {}), Table("b", {"a_id"}, {Key("", "a_id", "a")})},
         {"b_a_id_fkey"}},
        {"the source's name is kept",
         {Table("a", {}), Table("b", {"a_id"}, {Key("to_a", "a_id", "a")})},
         {"to_a"}},
        {"a name used twice, in another case, is kept for the first key only",
         {Table("a", {}), Table("b", {"a_id"}, {Key("fk", "a_id", "a")}),
          Table("c", {"a_id"}, {Key("FK", "a_id", "a")})},
         {"fk", "c_a_id_fkey"}},
        {"a made name leaves a later key its own name",
         {Table("a", {}),
          Table("b", {"a_id", "a2"}, {Key("", "a_id", "a"), Key("B_A_ID_FKEY", "a2", "a")})},
         {"b_a_id_fkey2", "B_A_ID_FKEY"}},
        {"two keys on the same field",
         {Table("a", {}), Table("b", {"a_id"}, {Key("", "a_id", "a"), Key("", "a_id", "a")})},
         {"b_a_id_fkey", "b_a_id_fkey2"}},
        {"the schema of a qualified table is not in the made name",
         {Table("s.a", {}), Table("s.b", {"a_id"}, {Key("", "a_id", "s.a")})},
         {"b_a_id_fkey"}},
        {"a long made name is cut to 63 bytes",
         {Table("a", {}), Table(longTable, {"a_id"}, {Key("", "a_id", "a")})},
         {std::string(58, 't') + "_fkey"}},
        {"a long source name is cut to 63 bytes, not inside a character",
         {Table("a", {}), Table("b", {"a_id"}, {Key(even, "a_id", "a")})},
         {even.substr(0, 62)}},
        {"a cut made name is cut between characters",
         {Table("a", {}), Table(odd, {"a_id"}, {Key("", "a_id", "a")})},
         {odd.substr(0, 57) + "_fkey"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TWrittenKey> keys = WrittenKeys(c.tables);
        ASSERT_EQ(keys.size(), c.expected.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].skipped, "");
            EXPECT_EQ(keys[i].name, c.expected[i]) << i;
            EXPECT_LE(keys[i].name.size(), 63u);
        }
    }
}

TEST(TablesSchemaTest, AKeyTheTargetCouldNotTakeIsLeftWithTheReason) {
    TScriptTable pair{"pair", {Column("p", 1), Column("q", 2), Column("code")}, {}};
    const struct {
        const char* name;
        TScriptForeignKey key;
        const char* reason;  // "" for a key written
        std::vector<std::string> fields, parentFields;
    } cases[] = {
        {"a parent outside the script",
         Key("", "x", "elsewhere"),
         "elsewhere is not a table of this script",
         {},
         {}},
        {"a parent's column outside its primary key",
         {"", {"x"}, "pair", {"code"}},
         "(code) is not the primary key of pair",
         {},
         {}},
        {"a part of the parent's primary key",
         {"", {"x"}, "pair", {"p"}},
         "(p) is not the primary key of pair",
         {},
         {}},
        {"the parent's primary key in another order",
         {"", {"y", "x"}, "pair", {"q", "p"}},
         "",
         {"x", "y"},
         {"p", "q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TWrittenKey> keys =
            WrittenKeys({pair, Table("child", {"x", "y"}, {c.key})});
        ASSERT_EQ(keys.size(), 1u);
        if (*c.reason == '\0') {
            EXPECT_EQ(keys[0].skipped, "");
            EXPECT_EQ(keys[0].key.fields, c.fields);
            EXPECT_EQ(keys[0].key.parentFields, c.parentFields);
        } else {
            EXPECT_NE(keys[0].skipped.find(c.reason), std::string::npos) << keys[0].skipped;
        }
    }
    // The comment line keeps the script whole: a line break in a name does not end it.
    const TTablesSchema schema =
        TablesSchema(*FindTargetDialect("postgres"), TSourceEngine::Sqlite,
                     {Table("child", {"x"}, {Key("", "x", "gone\nDROP TABLE child")})}, {true});
    EXPECT_NE(schema.before.find("-- The foreign key of child (x) to gone?DROP TABLE child (id) "
                                 "is not written"),
              std::string::npos)
        << schema.before;
    EXPECT_EQ(schema.after.find("ALTER TABLE"), std::string::npos) << schema.after;
}

class SqliteMemory {
  public:
    SqliteMemory() { sqlite3_open(":memory:", &db_); }
    ~SqliteMemory() { sqlite3_close(db_); }
    // The script's error, "" when it runs whole.
    std::string Run(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return "";
        std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        return message;
    }

  private:
    sqlite3* db_ = nullptr;
};

// x and y refer to each other, b to a; SQLite cannot add a key to a table that holds rows.
TEST(TablesSchemaTest, SqliteKeysLetACycleLoadAndStopARealViolation) {
    const std::vector<TScriptTable> tables = {
        Table("a", {}),
        Table("b", {"a_id"}, {Key("", "a_id", "a")}),
        Table("x", {"y_id"}, {Key("", "y_id", "y")}),
        Table("y", {"x_id"}, {Key("", "x_id", "x")}),
    };
    const TTablesSchema schema = TablesSchema(*FindTargetDialect("sqlite"), TSourceEngine::Sqlite,
                                              tables, {true, true, false});
    const struct {
        const char* name;
        const char* rows;
        const char* error;  // "" for a load that succeeds
    } cases[] = {
        {"the cycle and the chain",
         "INSERT INTO a VALUES (1); INSERT INTO b VALUES (5, 1);"
         "INSERT INTO x VALUES (1, 2), (2, 1); INSERT INTO y VALUES (1, 1), (2, 2);",
         ""},
        {"in a transaction",
         "BEGIN; INSERT INTO a VALUES (1); INSERT INTO b VALUES (5, 1);"
         "INSERT INTO x VALUES (1, 2); INSERT INTO y VALUES (2, 1); COMMIT;",
         ""},
        {"a child without its parent", "INSERT INTO a VALUES (1); INSERT INTO b VALUES (5, 2);",
         "CHECK constraint failed: foreign keys hold"},
        {"a cycle not closed", "INSERT INTO x VALUES (1, 2); INSERT INTO y VALUES (2, 3);",
         "CHECK constraint failed: foreign keys hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteMemory db;
        ASSERT_EQ(db.Run("PRAGMA foreign_keys = ON;"), "");
        // Loaded twice: the drops stop at no key.
        for (int load = 0; load < (*c.error == '\0' ? 2 : 1); ++load) {
            EXPECT_EQ(db.Run(schema.partHead + schema.before + c.rows + schema.after), c.error);
        }
        if (*c.error != '\0') continue;
        // The checking is on again: a row without its parent now fails as it comes.
        EXPECT_EQ(db.Run("INSERT INTO b VALUES (6, 9);"), "FOREIGN KEY constraint failed");
    }
}

// Tables without keys between them need no switch of the checking.
TEST(TablesSchemaTest, WithoutKeysNorDropsTheChecksStayAsTheyAre) {
    for (const char* dialect : {"sqlite", "postgres", "mysql"}) {
        SCOPED_TRACE(dialect);
        const TTablesSchema schema =
            TablesSchema(*FindTargetDialect(dialect), TSourceEngine::Sqlite,
                         {Table("a", {}), Table("b", {})}, {true});
        EXPECT_EQ(schema.partHead, "");
        EXPECT_EQ(schema.after.find("foreign_key"), std::string::npos) << schema.after;
        EXPECT_NE(schema.before.find("CREATE TABLE b"), std::string::npos) << schema.before;
    }
}

}  // namespace
}  // namespace kestrow
