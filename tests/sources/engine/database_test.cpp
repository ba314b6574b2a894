/*
 * Tests TDatabase and TSession on an SQLite fixture built from one schema: login through the
 * OnLogin callback and the user name it is offered, failures to connect, closing and reopening
 * data sets, table and alias listings, a connection kept to reads, and transactions. Each test
 * builds its own fixture. Given a second argument, the fixture's alias carries that user and Open
 * asks the callback; without one, Open connects without asking.
 */
#include "sources/engine/database.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "sources/engine/query.h"
#include "sources/engine/table.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;

// Two rows in person, an untyped column, a view and an index. ANALYZE makes SQLite create
// sqlite_stat1, which the listing with system tables expects.
const char* kDatabaseSchema =
    "CREATE TABLE person(id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL);"
    "INSERT INTO person VALUES (1, 'Ann'), (2, 'Bob');"
    "CREATE TABLE zeta(x);"
    "CREATE VIEW names AS SELECT name FROM person;"
    "CREATE INDEX person_name ON person(name);"
    "ANALYZE;";

TEST(Database, LoginThroughTheCallbackProposesAndKeepsTheUserName) {
    SqliteFixture db(kDatabaseSchema, "owner");
    TDatabase& database = db.Database();
    std::vector<std::string> proposed;
    // The callback gets the alias name and the proposed user. It may overwrite user and password,
    // and returning true lets Open go on.
    database.SetOnLogin([&](const std::string& name, std::string& user, std::string& password) {
        EXPECT_EQ(name, "G");
        proposed.push_back(user);
        user = "alice";
        password = "secret";
        return true;
    });
    database.Open();
    EXPECT_TRUE(database.Connected());
    database.Close();
    // Opening again after Close asks again, now proposing the name entered the first time.
    database.Open();
    // "SYSDBA" from the parameters first, then the name entered last time.
    EXPECT_EQ(proposed, (std::vector<std::string>{"SYSDBA", "alice"}));
    EXPECT_EQ(database.ParamValue("USER NAME"), "alice");
}

TEST(Database, EmptyUserNameProposesTheAliasUser) {
    SqliteFixture db(kDatabaseSchema, "owner");
    // With USER NAME cleared, the alias's own user is proposed instead.
    db.Database().SetParamValue("USER NAME", "");
    std::string seen;
    db.Database().SetOnLogin([&](const std::string&, std::string& user, std::string&) {
        seen = user;
        return true;
    });
    db.Database().Open();
    EXPECT_EQ(seen, "owner");
}

TEST(Database, CancelledLoginFailsAndStaysClosed) {
    SqliteFixture db(kDatabaseSchema, "owner");
    // Returning false cancels the login, so Open throws and the database stays disconnected.
    db.Database().SetOnLogin([](const std::string&, std::string&, std::string&) { return false; });
    try {
        db.Database().Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "Cannot connect to database 'G'");
    }
    EXPECT_FALSE(db.Database().Connected());
}

TEST(Database, AliasWithoutUserNameConnectsWithoutLogin) {
    SqliteFixture db(kDatabaseSchema);
    db.Database().SetOnLogin([](const std::string&, std::string&, std::string&) -> bool {
        ADD_FAILURE() << "login asked";
        return false;
    });
    EXPECT_NO_THROW(db.Database().Open());
}

TEST(Database, FailuresToConnect) {
    SqliteFixture db(kDatabaseSchema);
    TDatabase none(db.Session());
    EXPECT_THROW(none.Open(), EDatabaseError);  // no alias ever chosen
    TDatabase unknown(db.Session());
    unknown.SetAliasName("NOPE");
    EXPECT_THROW(unknown.Open(), EDatabaseError);
    // A session whose only alias points PATH at a file that does not exist.
    TSession missingFile({TAlias{"M", {{"DRIVER", "SQLITE"}, {"PATH", db.Dir().File("none.db")}}}});
    TDatabase missing(missingFile);
    missing.SetAliasName("M");
    EXPECT_THROW(missing.Open(), EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(db.Dir().File("none.db")));  // not made on the way
}

TEST(Database, ClosingClosesItsDataSets) {
    SqliteFixture db(kDatabaseSchema);
    TTable table("tbTable", db.Database());
    table.SetTableName("person");
    TQuery query("quQuery", db.Database());
    query.SetSQLText("SELECT * FROM person");
    table.Open();
    query.Open();
    // Closing the database deactivates every data set opened on it.
    db.Database().Close();
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(query.Active());
    // Opening the query opens the connection again in its current state.
    query.Open();
    EXPECT_TRUE(db.Database().Connected());
}

TEST(Session, TableListingSwitchesAndPattern) {
    SqliteFixture db(kDatabaseSchema);
    std::vector<std::string> names;
    // The list is replaced on each call, in the order the schema created the tables. The view
    // counts as a table, and the index does not.
    db.Session().GetTableNames(db.Database(), "*.*", false, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"person", "zeta", "names"}));
    // With the fourth argument true, system tables are added: sqlite_schema first and sqlite_stat1
    // last.
    db.Session().GetTableNames(db.Database(), "*.*", false, true, names);
    EXPECT_EQ(names, (std::vector<std::string>{"sqlite_schema", "person", "zeta", "names",
                                               "sqlite_stat1"}));
    // "P*" finds "person", so the pattern match ignores case.
    db.Session().GetTableNames(db.Database(), "P*", false, false, names);
    EXPECT_EQ(names, (std::vector<std::string>{"person"}));
}

TEST(Session, AliasNamesInOrderAndPasswords) {
    TSession session({TAlias{"B", {}}, TAlias{"A", {}}});
    std::vector<std::string> names = {"old"};
    // The list is replaced, so "old" goes, and names come in declaration order, not sorted.
    session.GetAliasNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
    session.AddPassword("x");
    session.AddPassword("y");
    // Adding "x" a second time keeps one entry, so only "x" is left once "y" is removed.
    session.AddPassword("x");
    session.RemovePassword("y");
    EXPECT_EQ(session.Passwords(), (std::vector<std::string>{"x"}));
    session.RemoveAllPasswords();
    EXPECT_TRUE(session.Passwords().empty());
}

// A connection kept to reading refuses every statement that writes, and still reads.
TEST(Database, AConnectionKeptToReadingChangesNothing) {
    SqliteFixture db(kDatabaseSchema);
    TDatabase& database = db.Database();
    database.Open();
    // From here on, statements that write must throw, while reads through queries and Scalar still
    // work.
    database.Connection().RestrictToReads();
    for (const char* sql :
         {"DELETE FROM person", "INSERT INTO zeta VALUES (1)", "CREATE TABLE more(x)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(database.Connection().Execute(sql), EDatabaseError);
    }
    TQuery query("Q", database);
    query.SetSQLText("SELECT count(*) AS n FROM person");
    query.Open();
    EXPECT_EQ(query.FieldNamed("n").TextValue(), "2");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM person"), "2");
}

TEST(Database, Transactions) {
    SqliteFixture db(kDatabaseSchema);
    TDatabase& database = db.Database();
    database.Open();
    // The SQLite connection reports itself as not SQL-based.
    EXPECT_FALSE(database.IsSQLBased());
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    database.Connection().Execute("DELETE FROM person");
    // Rolling back brings back both deleted rows, so the count is 2 again.
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM person"), "2");
    database.StartTransaction();
    // The "?" placeholder is bound to a large integer, so only row 1 goes and 1 row is left after
    // Commit.
    database.Connection().Execute("DELETE FROM person WHERE id = ?",
                                  {{TFieldType::ftLargeint, std::int64_t{1}}});
    database.Commit();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM person"), "1");
}

}  // namespace
}  // namespace kestrow
