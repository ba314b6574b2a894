/*
 * Tests TTable against a real SQLite file built by SqliteFixture from kTableSchema: opening,
 * walking records, ordering by index fields, bookmarks, writing edits back, tables without a
 * declared key, views, and quoting of names. gtest builds a new TableTest for each test, so every
 * test starts from a fresh database file. Values are read as text from the current record, and
 * results are checked straight in the file through the fixture's Scalar, which opens its own
 * connection.
 */
#include "sources/engine/table.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/literal.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::SqliteFixture;

// The recursive insert gives person ids 1 to 2000, named 'name' || id, with city 'city' || (id %
// 7); for example id 1001 is in 'city0' because 1001 = 7 * 143. That is enough rows for the
// bookmark test to mark id 1500. pair is WITHOUT ROWID with a two-field key, loose has no declared
// key, and cities is a view.
const char* kTableSchema =
    "CREATE TABLE person(id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, city TEXT,"
    " born DATE);"
    "CREATE INDEX by_city_name ON person(city, name);"
    "CREATE INDEX by_upper ON person(upper(name));"
    "CREATE TABLE loose(a TEXT, b INTEGER);"
    "INSERT INTO loose VALUES ('x', 1), ('y', 2);"
    "CREATE TABLE pair(k1 TEXT, k2 INTEGER, v TEXT, PRIMARY KEY (k1, k2)) WITHOUT ROWID;"
    "INSERT INTO pair VALUES ('a', 1, 'one'), ('a', 2, 'two');"
    "CREATE VIEW cities AS SELECT DISTINCT city FROM person;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO person SELECT i, 'name' || i, 'city' || (i % 7), '2000-01-01' FROM n;";

class TableTest : public ::testing::Test {
  protected:
    void OpenTable(const std::string& name) {
        table.SetTableName(name);
        table.Open();
    }
    std::string Text(const std::string& field) const { return table.FieldNamed(field).TextValue(); }

    // db is declared before table, so it is built first; table is initialised from db.Database()
    // and needs it to exist already.
    SqliteFixture db{kTableSchema};
    TTable table{"tbTable", db.Database()};
};

TEST_F(TableTest, OpensAndWalksInKeyOrder) {
    OpenTable("person");
    EXPECT_EQ(table.FieldCount(), 4);
    EXPECT_EQ(table.FieldNamed("name").DataType(), TFieldType::ftString);
    EXPECT_EQ(table.FieldNamed("name").Size(), 40);
    EXPECT_TRUE(table.FieldNamed("name").Required());
    EXPECT_FALSE(table.FieldNamed("city").Required());
    int count = 0;
    // Counts every record from the first one, stopping once AtEnd turns true.
    for (; !table.AtEnd(); table.MoveNext()) ++count;
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(Text("id"), "2000");  // the last record stays current at the end
}

struct IndexCase {
    std::string fields;
    bool accepted;
    std::string firstId;
};

TEST_F(TableTest, IndexRules) {
    OpenTable("person");
    const std::vector<IndexCase> cases = {
        {"city;name", true, "1001"},  // an index exactly ('city0', 'name1001' first)
        {"CITY", true, "1001"},       // its leading part, case ignored (read along the index)
        {"id", true, "1"},            // the integer primary key
        {"name", false, ""},          // not leading in any index
        {"name;city", false, ""},     // wrong order
        {"upper(name)", false, ""},   // expression indexes do not count
        {"", true, "1"},              // default order
    };
    for (const IndexCase& c : cases) {
        // Resetting to "id" before each case gives a known previous order, which the refused cases
        // then check is still in place.
        table.SetIndexFieldNames("id");
        try {
            table.SetIndexFieldNames(c.fields);
            EXPECT_TRUE(c.accepted) << c.fields;
            table.MoveFirst();
            EXPECT_EQ(Text("id"), c.firstId) << c.fields;
        } catch (const EDatabaseError& error) {
            EXPECT_FALSE(c.accepted) << c.fields;
            EXPECT_EQ(error.Message(), "tbTable: No index for fields '" + c.fields + "'");
            EXPECT_EQ(table.IndexFieldNames(), "id");  // the previous order stays
        }
    }
}

TEST_F(TableTest, OrderChangeKeepsTheCurrentRecord) {
    OpenTable("person");
    // Fourteen moves from id 1 land on id 15.
    for (int i = 1; i < 15; ++i) table.MoveNext();
    ASSERT_EQ(Text("id"), "15");
    table.SetIndexFieldNames("city;name");
    EXPECT_EQ(Text("id"), "15");
    table.MoveNext();
    // 15 % 7 = 1, so id 15 is in city1. City1 holds names that sort after 'name15', such as
    // 'name8', so the next record in city;name order is still in city1.
    EXPECT_EQ(Text("city"), "city1");
}

TEST_F(TableTest, OrderOnAClosedTableIsStoredAndCheckedAtOpen) {
    table.SetTableName("person");
    table.SetIndexFieldNames("name");
    // The index check happens at Open, so a bad order makes Open throw and the table stays closed.
    EXPECT_THROW(table.Open(), EDatabaseError);
    EXPECT_FALSE(table.Active());
}

TEST_F(TableTest, BookmarksFarFromTheCurrentRecord) {
    OpenTable("person");
    // 1499 moves from id 1 land on id 1500, well away from the record that is later marked near
    // the start.
    for (int i = 1; i < 1500; ++i) table.MoveNext();
    TMark far = table.MarkRecord();
    table.MoveFirst();
    table.MoveNext();
    TMark near = table.MarkRecord();
    table.ReturnToMark(far);
    EXPECT_EQ(Text("id"), "1500");
    table.ReturnToMark(near);
    EXPECT_EQ(Text("id"), "2");
    table.MovePrior();
    EXPECT_EQ(Text("id"), "1");
    table.MoveLast();
    EXPECT_EQ(Text("id"), "2000");
    // Rows deleted before the marked one: it is found again by its key.
    db.Database().Connection().Execute("DELETE FROM person WHERE id < 100");
    table.ReturnToMark(far);
    EXPECT_EQ(Text("id"), "1500");
    db.Database().Connection().Execute("DELETE FROM person WHERE id = 1500");
    table.MoveFirst();  // the row on show stays as it was read until the cursor leaves it
    EXPECT_THROW(table.ReturnToMark(far), EDatabaseError);
    // After the refused return, the cursor stays on the record MoveFirst reached, which is now id
    // 100 because ids below 100 were deleted.
    EXPECT_EQ(Text("id"), "100");
}

TEST_F(TableTest, EditsAreWrittenBackByKeyWithBoundValues) {
    OpenTable("person");
    table.MoveNext();
    table.Edit();
    // The quotes and semicolons must come back unchanged, which shows the value is bound to the
    // statement rather than written into its text.
    table.FieldNamed("name").SetValue("O'Brien; DROP TABLE person; --"s);
    table.FieldNamed("city").Clear();
    table.Post();
    EXPECT_EQ(Text("id"), "2");
    EXPECT_EQ(db.Scalar("SELECT name FROM person WHERE id = 2"), "O'Brien; DROP TABLE person; --");
    EXPECT_EQ(db.Scalar("SELECT city FROM person WHERE id = 2"), "NULL");

    table.Insert();
    table.FieldNamed("name").SetValue("New"s);
    table.Post();
    EXPECT_EQ(Text("id"), "2001");  // the engine's row id
    EXPECT_EQ(db.Scalar("SELECT name FROM person WHERE id = 2001"), "New");

    table.Delete();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM person WHERE id = 2001"), "0");
    // After the delete, the cursor is either at the end or back on id 2000, the record before it.
    EXPECT_TRUE(table.AtEnd() || Text("id") == "2000");
}

TEST_F(TableTest, TheFirstRecordStaysCurrentAfterItsPost) {
    OpenTable("person");
    table.Edit();
    table.FieldNamed("city").SetValue("first"s);
    table.Post();
    EXPECT_EQ(Text("id"), "1");
    EXPECT_EQ(Text("city"), "first");
}

TEST_F(TableTest, RequiredIsTheDatabaseRuleOnceCleared) {
    OpenTable("person");
    // With the client-side check turned off, only the NOT NULL rule in the schema rejects the
    // missing name.
    table.FieldNamed("name").SetRequired(false);
    table.Insert();
    table.FieldNamed("city").SetValue("x"s);
    // The client lets it go; the database refuses the NULL name.
    EXPECT_THROW(table.Post(), EDatabaseError);
}

TEST_F(TableTest, TablesWithoutDeclaredKeyUseRowIdsOrCompositeKeys) {
    OpenTable("loose");
    EXPECT_EQ(table.FieldCount(), 2);  // the row id stays hidden
    table.MoveNext();
    table.Edit();
    table.FieldNamed("a").SetValue("changed"s);
    table.Post();
    // The second record of loose is the one with b = 2; a row-id key means only that row changes.
    EXPECT_EQ(db.Scalar("SELECT a FROM loose WHERE b = 2"), "changed");
    table.Close();

    OpenTable("pair");
    table.MoveNext();
    table.Edit();
    table.FieldNamed("v").SetValue("deux"s);
    table.Post();
    // The key is two fields, so only ('a', 2) changes and ('a', 1) keeps 'one'.
    EXPECT_EQ(db.Scalar("SELECT v FROM pair WHERE k2 = 2"), "deux");
    EXPECT_EQ(db.Scalar("SELECT v FROM pair WHERE k2 = 1"), "one");
}

TEST_F(TableTest, AViewCannotBeKeyedAndIsReadOnly) {
    OpenTable("cities");
    EXPECT_FALSE(table.CanModify());
    EXPECT_NE(table.ReadOnlyReason(), "");
    EXPECT_THROW(table.Edit(), EDatabaseError);
}

TEST_F(TableTest, NamesFromOutsideAreQuoted) {
    db.Exec(
        "CREATE TABLE \"odd \"\" name\"(\"a b\" INTEGER PRIMARY KEY, \"c;d\" TEXT);"
        "INSERT INTO \"odd \"\" name\" VALUES (1, 'v');");
    // The table name contains a double quote, and the field names contain a space and a semicolon.
    OpenTable("odd \" name");
    EXPECT_EQ(FieldLiteral(table.FieldNamed("c;d")), "'v'");
    table.Close();
    // Open fails because this whole text is taken as one table name, and loose keeps both of its
    // rows.
    table.SetTableName("person; DROP TABLE loose");
    EXPECT_THROW(table.Open(), EDatabaseError);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM loose"), "2");
}

TEST_F(TableTest, AValueTheTypeCannotHoldFailsTheReading) {
    // Id 5000 is the highest, so MoveLast reaches it; the failure shows up when the field is read,
    // not when the table is opened.
    db.Exec("INSERT INTO person VALUES (5000, 'bad date', 'c', 'not a date')");
    OpenTable("person");
    table.MoveLast();
    EXPECT_THROW(table.FieldNamed("born").TextValue(), EDatabaseError);
}

}  // namespace
}  // namespace kestrow
