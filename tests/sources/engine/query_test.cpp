/*
 * Tests TQuery against an SQLite fixture holding table t with three rows. An opened result is
 * read-only, and each parameter marker outside quotes needs a value. Empty SQL, a statement that
 * returns no rows and a second statement all fail. A column with no declared type takes its type
 * from the storage class of its first non-null value, and the SQL's lines are split only at the
 * user's own line breaks. Fails sets the SQL, expects Open to throw with an exact message, and
 * checks the query is left closed.
 */
#include "sources/engine/query.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/literal.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;

// Column v has no declared type and is NULL in the first two rows and 2.5 in the third, which the
// type-detection test depends on.
const char* kQuerySchema =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, v);"
    "INSERT INTO t VALUES (1, 'a:b', NULL), (2, NULL, NULL), (3, 'x', 2.5);";

class QueryTest : public ::testing::Test {
  protected:
    void Fails(const std::string& sql, const std::string& message) {
        query.SetSQLText(sql);
        try {
            query.Open();
            ADD_FAILURE() << sql << ": no error";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), message) << sql;
        }
        // A failed Open must not leave the query active.
        EXPECT_FALSE(query.Active()) << sql;
    }

    // db is declared before query because members are built in declaration order and query needs
    // db.Database().
    SqliteFixture db{kQuerySchema};
    TQuery query{"quQuery", db.Database()};
};

TEST_F(QueryTest, OpensReadOnlyResult) {
    // SetSQL takes the statement as separate lines. DESC order puts id 3 on the first row.
    query.SetSQL({"SELECT id, note", "FROM t", "ORDER BY id DESC"});
    query.Open();
    EXPECT_EQ(query.FieldNamed("id").TextValue(), "3");
    EXPECT_FALSE(query.CanModify());
    // Edit throws because the result cannot be modified.
    EXPECT_THROW(query.Edit(), EDatabaseError);
}

TEST_F(QueryTest, ParameterRule) {
    Fails("SELECT * FROM t WHERE id = :id", "quQuery: No value for parameter 'id'");
    // ':x' inside quotes is not a parameter, but :k outside them is.
    Fails("SELECT * FROM t WHERE note = ':x' AND id IN (:k)",
          "quQuery: No value for parameter 'k'");
    query.SetSQLText(
        "SELECT 'a:b' AS q, \"id\" AS w, 'x' || '::' AS z FROM t WHERE note = 'a::b' OR id = 1");
    query.Open();
    EXPECT_EQ(query.FieldNamed("q").TextValue(), "a:b");
    query.Close();
    query.SetSQLText("SELECT 1 AS one -- at 10::30");
    query.Open();  // "::" outside quotes sends one colon, not a parameter
    EXPECT_EQ(query.FieldNamed("one").TextValue(), "1");
}

TEST_F(QueryTest, Failures) {
    Fails("", "quQuery: No SQL statement available");
    Fails("  \n ", "quQuery: No SQL statement available");
    // An UPDATE returns no rows, so Open fails, yet the next check shows the statement still ran.
    Fails("UPDATE t SET note = 'done' WHERE id = 2", "Error creating cursor handle");
    EXPECT_EQ(db.Scalar("SELECT note FROM t WHERE id = 2"), "done");  // carried out all the same
    Fails("SELECT x FROM nowhere", "no such table: nowhere");
}

TEST_F(QueryTest, ASecondStatementIsRefusedNotDropped) {
    query.SetSQLText("SELECT 1; DELETE FROM t");
    EXPECT_THROW(query.Open(), EDatabaseError);
    // The count staying at 3 shows the DELETE after the semicolon never ran.
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM t"), "3");
}

TEST_F(QueryTest, ColumnsWithoutDeclaredTypeTakeTheirFirstValuesStorageClass) {
    query.SetSQLText("SELECT v, id + 1 AS n, note || '' AS s, NULL AS z FROM t ORDER BY id");
    query.Open();
    EXPECT_EQ(query.FieldNamed("v").DataType(), TFieldType::ftFloat);  // NULL in the first rows
    // id + 1 is an SQLite integer and maps to ftLargeint.
    EXPECT_EQ(query.FieldNamed("n").DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(query.FieldNamed("s").DataType(), TFieldType::ftMemo);
    // A column that is NULL in every row falls back to ftMemo.
    EXPECT_EQ(query.FieldNamed("z").DataType(), TFieldType::ftMemo);
    // Finding the types did not move the cursor past the first row.
    EXPECT_EQ(query.FieldNamed("n").TextValue(), "2");  // still on the first row
}

TEST_F(QueryTest, LinesAreSentWithTheUsersLineBreaksOnly) {
    query.SetSQLText("SELECT\r\n  'one' AS a\r\nFROM t LIMIT 1");
    // "\r\n" counts as one line break, giving three lines.
    EXPECT_EQ(query.SQL().size(), 3u);
    query.Open();
    // The value reads back without any stray "\r".
    EXPECT_EQ(FieldLiteral(query.FieldNamed("a")), "'one'");
}

}  // namespace
}  // namespace kestrow
