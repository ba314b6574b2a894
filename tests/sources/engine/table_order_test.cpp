// The order of tables by their foreign keys, and the keys as SQLite reports them.
#include <gtest/gtest.h>

#include "sources/engine/foreign_key_support.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table_order.h"

namespace kestrow {
namespace {

using Names = std::vector<std::string>;

TEST(TableOrder, ParentsComeFirstAndCyclesBreakTheSameWayEachRun) {
    const struct {
        const char* what;
        std::vector<TTableParents> tables;
        Names expected;
    } cases[] = {
        {"no keys keep the given order", {{"b", {}}, {"a", {}}, {"c", {}}}, {"b", "a", "c"}},
        {"a chain given backwards",
         {{"c", {"b"}}, {"b", {"a"}}, {"a", {}}},
         {"a", "b", "c"}},
        {"a parent of two children", {{"x", {"p"}}, {"y", {"p"}}, {"p", {}}}, {"p", "x", "y"}},
        {"a key to itself and a parent not in the list",
         {{"t", {"t", "elsewhere"}}, {"u", {"t"}}},
         {"t", "u"}},
        {"a cycle of two, first given first", {{"a", {"b"}}, {"b", {"a"}}}, {"a", "b"}},
        {"the same cycle given the other way", {{"b", {"a"}}, {"a", {"b"}}}, {"b", "a"}},
        // The child of the cycle is given first, yet waits for its parent in the cycle.
        {"a child of a cycle waits for its parent",
         {{"child", {"a"}}, {"a", {"b"}}, {"b", {"a"}}},
         {"a", "child", "b"}},
        {"a child of both tables of a cycle waits for both",
         {{"child", {"a", "b"}}, {"a", {"b"}}, {"b", {"a"}}},
         {"a", "b", "child"}},
        // The cycle's own parent still comes before it.
        {"a cycle with a parent of its own",
         {{"a", {"b", "root"}}, {"b", {"a"}}, {"root", {}}},
         {"root", "a", "b"}},
        {"a cycle of three entered at a table that is ready after the break",
         {{"a", {"c"}}, {"b", {"a"}}, {"c", {"b"}}},
         {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentsFirst(c.tables), c.expected) << c.what;
    }
}

// The tables of foreign_key_support.h in SQLite, with a key that names no parent field (it refers
// to the parent's primary key).
const char* kSqliteKeys = R"sql(
CREATE TABLE fk_a(id INTEGER PRIMARY KEY);
CREATE TABLE fk_b(id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES fk_a, up INTEGER REFERENCES fk_b(id));
CREATE TABLE fk_pair(p INTEGER, q TEXT, PRIMARY KEY (p, q));
CREATE TABLE fk_c(id INTEGER PRIMARY KEY, b_id INTEGER REFERENCES fk_b(id), x INTEGER, y TEXT,
  FOREIGN KEY (y, x) REFERENCES fk_pair(q, p));
CREATE VIEW fk_view AS SELECT * FROM fk_c;
)sql";

TEST(SqliteForeignKeys, EachKeyNamesItsFieldsAndItsParentsFieldsInPairs) {
    testing::SqliteFixture fixture(kSqliteKeys);
    fixture.Database().Open();
    TConnection& connection = fixture.Database().Connection();
    testing::ExpectForeignKeyCases(connection);
    EXPECT_TRUE(connection.ForeignKeys("fk_view").empty());
    EXPECT_TRUE(connection.ForeignKeys("no_such_table").empty());
}

}  // namespace
}  // namespace kestrow
