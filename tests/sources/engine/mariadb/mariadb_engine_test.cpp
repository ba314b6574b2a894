// The MariaDB engine against the throwaway test server: the alias, the table list, keys, ordering,
// editing, streaming and transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "generate/errors.h"
#include "generate/literal.h"
#include "generate/test_support.h"
#include "mariadb_fixture.h"
#include "sources/engine/foreign_key_support.h"
#include "sources/engine/drivers.h"
#include "sources/engine/mariadb/mariadb_driver.h"
#include "sources/engine/query.h"
#include "support/address_sanitizer.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::MariaDbExecAsRoot;

const char* kSchema = R"sql(
DROP DATABASE IF EXISTS kestrow_other;
CREATE DATABASE kestrow_other;
CREATE TABLE kestrow_other.t(x INT PRIMARY KEY);
INSERT INTO kestrow_other.t VALUES (41), (42);
CREATE TABLE kestrow_other.`odd name`(x INT PRIMARY KEY);
DROP TABLE IF EXISTS person, nokey, counted, `a.b`;
DROP VIEW IF EXISTS person_names;
CREATE TABLE person(id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) NOT NULL,
  city TEXT, born DATE, made TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, KEY by_city(city(10), name));
INSERT INTO person(name, city, born)
  SELECT CONCAT('name', seq), CONCAT('city', seq % 7), DATE '2000-01-01' + INTERVAL seq DAY
  FROM seq_1_to_2000;
CREATE TABLE nokey(a TEXT, b INT);
INSERT INTO nokey VALUES ('x', 1);
CREATE TABLE counted(id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, note VARCHAR(10));
CREATE TABLE `a.b`(k INT PRIMARY KEY);
INSERT INTO `a.b` VALUES (7);
CREATE VIEW person_names AS SELECT name FROM person;
)sql";

class MariaDbEngineTest : public testing::MariaDbTest {
  protected:
    static void SetUpTestSuite() { MariaDbExecAsRoot(kSchema); }
};

// The process's high-water mark of resident memory, in kB.
long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void SetParam(TAlias& alias, const std::string& key, const std::string& value) {
    for (auto& [name, held] : alias.params) {
        if (name == key) {
            held = value;
            return;
        }
    }
    alias.params.emplace_back(key, value);
}

std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& error) {
        return error.Message();
    }
    return "no error";
}

TEST_F(MariaDbEngineTest, ForeignKeysNameTheirParentsAsTheListingDoes) {
    MariaDbExecAsRoot(R"sql(
        DROP TABLE IF EXISTS fk_c, fk_b, fk_a, fk_pair, kestrow_other.fk_far;
        CREATE TABLE fk_a(id INT PRIMARY KEY) ENGINE=InnoDB;
        CREATE TABLE fk_b(id INT PRIMARY KEY, a_id INT, up INT,
          FOREIGN KEY (a_id) REFERENCES fk_a(id), FOREIGN KEY (up) REFERENCES fk_b(id)) ENGINE=InnoDB;
        CREATE TABLE fk_pair(p INT, q VARCHAR(10), PRIMARY KEY (p, q), KEY by_qp (q, p)) ENGINE=InnoDB;
        CREATE TABLE fk_c(id INT PRIMARY KEY, b_id INT, x INT, y VARCHAR(10),
          FOREIGN KEY (b_id) REFERENCES fk_b(id), FOREIGN KEY (y, x) REFERENCES fk_pair(q, p))
          ENGINE=InnoDB;
        CREATE TABLE kestrow_other.fk_far(id INT PRIMARY KEY, t_x INT,
          FOREIGN KEY (t_x) REFERENCES kestrow_other.t(x)) ENGINE=InnoDB;
    )sql");
    TConnection& connection = Connection();
    testing::ExpectForeignKeyCases(connection);
    const std::vector<TForeignKey> far = connection.ForeignKeys("kestrow_other.fk_far");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].parent, "kestrow_other.t");
    EXPECT_TRUE(connection.ForeignKeys("person_names").empty());
    MariaDbExecAsRoot("DROP TABLE fk_c, fk_b, fk_a, fk_pair, kestrow_other.fk_far");
}

TEST_F(MariaDbEngineTest, LoginAcceptedAndRefused) {
    database.Open();
    EXPECT_TRUE(database.IsSQLBased());
    database.Close();
    givenPassword = "wrong";
    const std::string refused = Message([&] { database.Open(); });
    EXPECT_NE(refused.find("Access denied for user 'kestrow'"), std::string::npos) << refused;
}

// The alias's keys: the socket instead of a host and port, client options in lower case, and
// a clear refusal of a key the library does not have or a value it does not take.
TEST_F(MariaDbEngineTest, AliasKeys) {
    struct TCase {
        std::vector<std::pair<std::string, std::string>> params;
        std::string outcome;  // "" for a connection
    };
    const std::vector<TCase> cases = {
        {{{"SOCKET", server.socket}, {"SERVER NAME", ""}, {"PORT", ""}}, ""},
        {{{"connect-timeout", "5"}, {"read-timeout", "30"}, {"compress", "1"}}, ""},
        {{{"ssl-mode", "DISABLED"}}, ""},
        {{{"sslmode", "require"}}, "Unknown connection setting 'sslmode' for a MariaDB alias"},
        {{{"connect-timeout", "soon"}}, "The connection setting 'connect-timeout' takes a whole number"},
        {{{"ssl-mode", "sometimes"}},
         "The connection setting 'ssl-mode' takes DISABLED, PREFERRED, REQUIRED, VERIFY_CA or "
         "VERIFY_IDENTITY"},
        {{{"PORT", "70000"}}, "The connection setting 'PORT' takes a port number"},
        {{{"init-command", "SET @x = 1\0; DROP TABLE person"s}},
         "The connection setting 'init-command' holds a NUL byte"},
    };
    for (const TCase& test : cases) {
        TAlias alias = testing::MariaDbTestAlias(server);
        for (const auto& [key, value] : test.params) SetParam(alias, key, value);
        SCOPED_TRACE(test.params.front().first);
        std::unique_ptr<TDriver> driver = CreateDriver("MARIADB");
        const std::string outcome = Message([&] {
            auto connection = driver->Connect(alias, {true, server.user, server.password});
            connection->Execute("DO 1");
        });
        EXPECT_EQ(outcome, test.outcome.empty() ? "no error" : test.outcome);
    }
    // MYSQL is the same driver.
    TAlias alias = testing::MariaDbTestAlias(server);
    SetParam(alias, "DRIVER", "MYSQL");
    EXPECT_NO_THROW(CreateDriver("MYSQL")->Connect(alias, {true, server.user, server.password}));
}

// Without a password from the login, the user's option file gives one.
TEST_F(MariaDbEngineTest, PasswordFromTheOptionFile) {
    testing::TempDir home;
    {
        std::ofstream file(home.File(".my.cnf"));
        file << "[client]\npassword=" << server.password << "\n";
    }
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome != nullptr ? oldHome : "";
    setenv("HOME", home.Path().c_str(), 1);
    const std::string outcome = Message([&] {
        CreateDriver("MARIADB")->Connect(testing::MariaDbTestAlias(server), {true, server.user, ""});
    });
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(outcome, "no error");
}

TEST_F(MariaDbEngineTest, TableListing) {
    std::vector<std::string> names;
    session.GetTableNames(database, "*.*", false, false, names);
    for (const char* expected : {"person", "nokey", "person_names", "`a.b`", "kestrow_other.t",
                                 "kestrow_other.`odd name`"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    EXPECT_EQ(std::find(names.begin(), names.end(), "mysql.user"), names.end());
    session.GetTableNames(database, "*.*", false, true, names);
    EXPECT_NE(std::find(names.begin(), names.end(), "information_schema.TABLES"), names.end());
    // Each name opens its own table.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"`a.b`", "7"}, {"kestrow_other.t", "41"}}) {
        table.Close();
        OpenTable(name);
        EXPECT_EQ(table.Fields(0).TextValue(), value) << name;
    }
}

TEST_F(MariaDbEngineTest, KeysAndFieldsTheServerFills) {
    TConnection& connection = Connection();
    EXPECT_EQ(connection.TableKey("person").fields, std::vector<std::string>{"id"});
    EXPECT_FALSE(connection.TableKey("nokey").Keyed());
    EXPECT_EQ(connection.TableKey("kestrow_other.t").fields, std::vector<std::string>{"x"});
    EXPECT_EQ(connection.RequiredFields("person"), (std::vector<std::string>{"id", "name", "made"}));
    EXPECT_EQ(connection.DefaultedFields("person"), (std::vector<std::string>{"id", "made"}));
    const std::vector<TIndexInfo> indexes = connection.Indexes("person");
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].name, "PRIMARY");
    EXPECT_EQ(indexes[1].fields, (std::vector<std::string>{"city", "name"}));
}

TEST_F(MariaDbEngineTest, OrderByAnyFieldAndBookmarks) {
    OpenTable("person");
    EXPECT_EQ(table.FieldNamed("name").Size(), 40);
    table.SetIndexFieldNames("city;name");
    EXPECT_EQ(table.FieldNamed("id").TextValue(), "1");  // still the current record
    table.MoveFirst();
    EXPECT_EQ(table.FieldNamed("city").TextValue(), "city0");
    for (int i = 1; i < 1500; ++i) table.MoveNext();
    const std::string farId = table.FieldNamed("id").TextValue();
    TMark far = table.MarkRecord();
    table.MoveFirst();
    table.ReturnToMark(far);
    EXPECT_EQ(table.FieldNamed("id").TextValue(), farId);
    table.MoveLast();
    EXPECT_TRUE(table.AtEnd());
    EXPECT_EQ(table.FieldNamed("city").TextValue(), "city6");
    for (int i = 0; i < 200; ++i) table.MovePrior();
    EXPECT_EQ(table.FieldNamed("city").TextValue(), "city6");
}

TEST_F(MariaDbEngineTest, EditingByPrimaryKeyWithBoundValues) {
    OpenTable("person");
    table.Edit();
    table.FieldNamed("name").SetValue("O'Brien\\'); DROP TABLE person; --"s);
    table.Post();
    EXPECT_EQ(MariaDbExecAsRoot("SELECT name FROM person WHERE id = 1"),
              "O'Brien\\'); DROP TABLE person; --");
    EXPECT_EQ(table.FieldNamed("id").TextValue(), "1");
    // A value the edit leaves as it was still finds its row.
    table.Edit();
    table.FieldNamed("city").SetValue(table.FieldNamed("city").TextValue());
    table.Post();
    // The key itself changes: the row is found again under its new key.
    table.Edit();
    table.FieldNamed("id").SetValue(std::int64_t{80000});
    table.Post();
    EXPECT_EQ(table.FieldNamed("id").TextValue(), "80000");
    EXPECT_EQ(MariaDbExecAsRoot("SELECT name FROM person WHERE id = 80000"),
              "O'Brien\\'); DROP TABLE person; --");
    // An AUTO_INCREMENT key: the new row is current with the key the server gave it.
    table.Insert();
    table.FieldNamed("name").SetValue("New"s);
    table.Post();
    const std::string given = table.FieldNamed("id").TextValue();
    EXPECT_EQ(given, MariaDbExecAsRoot("SELECT MAX(id) FROM person"));
    EXPECT_EQ(table.FieldNamed("name").TextValue(), "New");
    EXPECT_EQ(MariaDbExecAsRoot("SELECT name FROM person WHERE id = " + given), "New");
    table.Delete();
    EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM person WHERE id = " + given), "0");
    // Another user removed the row: the update and the delete say so.
    table.MoveFirst();
    const std::string id = table.FieldNamed("id").TextValue();
    MariaDbExecAsRoot("DELETE FROM person WHERE id = " + id);
    table.Edit();
    table.FieldNamed("name").SetValue("gone"s);
    EXPECT_EQ(Message([&] { table.Post(); }), "tbTable: Record not found");
    table.Cancel();
    EXPECT_EQ(Message([&] { table.Delete(); }), "tbTable: Record not found");
    table.Close();

    OpenTable("nokey");
    EXPECT_FALSE(table.CanModify());
    table.Close();
    // Only default values, into a key beyond the signed range.
    MariaDbExecAsRoot("ALTER TABLE counted AUTO_INCREMENT = 18446744073709551610");
    OpenTable("counted");
    table.Insert();
    table.Post();
    EXPECT_EQ(MariaDbExecAsRoot("SELECT id FROM counted"), "18446744073709551610");
}

// A server without INSERT ... RETURNING (MySQL), played by this one: a new row is found again by
// the key values the insert gave, and the AUTO_INCREMENT key it left to the server through
// LAST_INSERT_ID().
TEST_F(MariaDbEngineTest, InsertsFoundAgainWithoutReturning) {
    MariaDbExecAsRoot(
        "DROP TABLE IF EXISTS numbered, coded;"
        "CREATE TABLE numbered(id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, note VARCHAR(10));"
        "CREATE TABLE coded(k INT PRIMARY KEY DEFAULT 3, note VARCHAR(10));"
        "INSERT INTO coded VALUES (1, 'first');");
    TSession mysqlLike({testing::MariaDbTestAlias(server)}, [](const std::string&) {
        TMariaDbQuirks quirks;
        quirks.insertReturns = false;
        return std::make_unique<TMariaDbDriver>(quirks);
    });
    TDatabase mysqlDatabase(mysqlLike);
    testing::UseMariaDbTestLogin(mysqlDatabase, server);
    TTable numbered("tbTable", mysqlDatabase);
    numbered.SetTableName("numbered");
    numbered.Open();
    EXPECT_FALSE(mysqlDatabase.Connection().InsertReturns());
    struct TInsert {
        const char* note;
        std::optional<std::uint64_t> id;  // given by the insert, else by the server
        const char* expectedId;
    };
    const TInsert inserts[] = {
        {"one", std::nullopt, "1"},
        {"two", std::nullopt, "2"},
        {"given", 40, "40"},
        {"after", std::nullopt, "41"},
        {"given2", 7, "7"},
    };
    for (const TInsert& insert : inserts) {
        SCOPED_TRACE(insert.note);
        numbered.Insert();
        numbered.FieldNamed("note").SetValue(std::string(insert.note));
        if (insert.id) numbered.FieldNamed("id").SetValue(static_cast<std::int64_t>(*insert.id));
        numbered.Post();
        EXPECT_EQ(numbered.FieldNamed("id").TextValue(), insert.expectedId);
        EXPECT_EQ(numbered.FieldNamed("note").TextValue(), insert.note);
    }
    // Only default values.
    numbered.Insert();
    numbered.Post();
    EXPECT_EQ(numbered.FieldNamed("id").TextValue(), "42");
    EXPECT_TRUE(numbered.FieldNamed("note").ValueIsNull());
    numbered.Close();

    // The last generated id was 1 on a fresh table; an insert that leaves a key without
    // AUTO_INCREMENT to its default generates none, and must not land on row 1.
    MariaDbExecAsRoot("TRUNCATE numbered");
    numbered.Open();
    numbered.Insert();
    numbered.Post();
    EXPECT_EQ(numbered.FieldNamed("id").TextValue(), "1");
    numbered.Close();
    TTable coded("tbTable", mysqlDatabase);
    coded.SetTableName("coded");
    coded.Open();
    coded.Insert();
    coded.FieldNamed("note").SetValue("defaulted"s);
    EXPECT_EQ(Message([&] { coded.Post(); }), "tbTable: Record not found");
    coded.Cancel();
    EXPECT_EQ(MariaDbExecAsRoot("SELECT note FROM coded WHERE k = 3"), "defaulted");
    EXPECT_EQ(coded.FieldNamed("note").TextValue(), "first");
    // Given, it is found again.
    coded.Insert();
    coded.FieldNamed("k").SetValue(std::int64_t{9});
    coded.FieldNamed("note").SetValue("nine"s);
    coded.Post();
    EXPECT_EQ(coded.FieldNamed("k").TextValue(), "9");
    EXPECT_EQ(coded.FieldNamed("note").TextValue(), "nine");
}

// The quirks come from the server: this one is MariaDB past 10.5.
TEST_F(MariaDbEngineTest, QuirksOfTheServer) {
    EXPECT_TRUE(Connection().InsertReturns());
}

TEST_F(MariaDbEngineTest, FreeSelectsAndTheirErrors) {
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT CAST(x AS CHAR) AS v FROM kestrow_other.t ORDER BY x;");
    query.Open();
    EXPECT_EQ(query.FieldNamed("v").TextValue(), "41");
    EXPECT_FALSE(query.CanModify());
    query.SetSQLText("SELECT nothing_here FROM person");
    EXPECT_EQ(Message([&] { query.Open(); }), "Unknown column 'nothing_here' in 'SELECT'");
    query.SetSQLText("SELECT 1; DELETE FROM nokey");
    EXPECT_NE(Message([&] { query.Open(); }).find("SQL syntax"), std::string::npos);
    EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM nokey"), "1");
    // A statement the server cannot prepare runs as text.
    query.SetSQLText("HELP 'no such topic'");
    EXPECT_NO_THROW(query.Open());
}

TEST_F(MariaDbEngineTest, TwoDataSetsShareTheConnection) {
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT id FROM person ORDER BY id");
    query.Open();
    OpenTable("kestrow_other.t");  // uses the connection while the query streams
    query.MoveNext();
    const std::string second = query.FieldNamed("id").TextValue();
    table.MoveNext();
    query.MoveNext();
    EXPECT_LT(std::stoll(second), std::stoll(query.FieldNamed("id").TextValue()));
    EXPECT_EQ(table.FieldNamed("x").TextValue(), "42");
}

// Rows come from the server as they are read: a cursor over many wide rows moves through them
// all without the client's memory growing with them.
TEST_F(MariaDbEngineTest, ResultsStream) {
    MariaDbExecAsRoot(
        "DROP TABLE IF EXISTS wide; CREATE TABLE wide(id INT PRIMARY KEY, pad TEXT);"
        "INSERT INTO wide SELECT seq, REPEAT('x', 4000) FROM seq_1_to_60000;");
    auto cursor = Connection().OpenCursor("SELECT id, pad FROM wide ORDER BY id", {});
    [[maybe_unused]] const long before = PeakRssKb();
    std::int64_t rows = 0, sum = 0;
    TFieldData data;
    while (cursor->Next()) {
        cursor->Read(0, data);
        sum += data.integer;
        ++rows;
    }
    EXPECT_EQ(rows, 60000);
    EXPECT_EQ(sum, 60000LL * 60001 / 2);
    // 240 MB went by; a generous bound on what stayed.
#if !defined(KESTROW_ADDRESS_SANITIZER)
    EXPECT_LT(PeakRssKb() - before, 64 * 1024);
#endif
}

// A long result that lets go of the connection for another command is not read to its end:
// the server is asked to stop sending it, also inside a transaction, which goes on with what it
// did. Either way the cursor reads on where it was.
TEST_F(MariaDbEngineTest, ALongResultLetGoIsNotReadToItsEnd) {
    constexpr int kRows = 100000;
    MariaDbExecAsRoot(
        "DROP TABLE IF EXISTS long_rows; CREATE TABLE long_rows(id INT PRIMARY KEY, pad TEXT);"
        "INSERT INTO long_rows SELECT seq, REPEAT('x', 1000) FROM seq_1_to_100000;"
        "DELETE FROM nokey");
    const auto rowsSent = [&] {
        auto status = Connection().OpenCursor("SHOW SESSION STATUS LIKE 'Rows_sent'", {});
        TFieldData data;
        EXPECT_TRUE(status->Next() && status->Read(1, data));
        return std::stoll(std::string(data.bytes));
    };
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
        database.Open();
        if (inTransaction) {
            database.StartTransaction();
            Connection().Execute("INSERT INTO nokey VALUES ('t', 1)");
        }
        const std::int64_t before = rowsSent();
        auto cursor = Connection().OpenCursor("SELECT id, pad FROM long_rows ORDER BY id", {});
        TFieldData data;
        ASSERT_TRUE(cursor->Next());
        const std::int64_t sent = rowsSent() - before;  // the cursor lets go here
        // 100 MB of rows; what the sockets' buffers hold is far less.
        EXPECT_LT(sent, kRows / 2);
        if (inTransaction) {
            EXPECT_TRUE(database.InTransaction());
            database.Commit();
            EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM nokey"), "1");
        }
        ASSERT_TRUE(cursor->Next());
        ASSERT_TRUE(cursor->Read(0, data));
        EXPECT_EQ(data.integer, 2);
        EXPECT_EQ(Connection().Execute("UPDATE long_rows SET pad = 'y' WHERE id = 1", {}), 1);
        MariaDbExecAsRoot("UPDATE long_rows SET pad = 'x' WHERE id = 1");
    }
}

// A long result let go of early is not read to its end off the wire: closing the query, or running
// another command while it streams, comes back at once, and the connection (with its open
// transaction) goes on. A result the server has already sent whole is read off as before.
TEST_F(MariaDbEngineTest, LettingGoOfALongResultEarly) {
    using TClock = std::chrono::steady_clock;
    // About 20 GB if it were read to the end.
    const std::string endless = "SELECT seq, REPEAT('x', 200) AS pad FROM seq_1_to_100000000";
    const std::string shortOne = "SELECT seq, 'x' AS pad FROM seq_1_to_1500";
    database.Open();
    database.StartTransaction();
    database.Connection().Execute("INSERT INTO nokey VALUES ('kept', 9)");
    struct TCase {
        const std::string* sql;
        bool byAnotherCommand;
        const char* keptAfter;  // the counter the other command goes up
    };
    const TCase cases[] = {{&endless, false, "9"},
                           {&shortOne, false, "9"},
                           {&endless, true, "10"},
                           {&shortOne, true, "11"}};
    for (const auto& [sql, byAnotherCommand, keptAfter] : cases) {
        SCOPED_TRACE(*sql + (byAnotherCommand ? " (another command)" : " (closed)"));
        TQuery query("quQuery", database);
        query.SetSQLText(*sql);
        query.Open();
        for (int i = 0; i < 5; ++i) query.MoveNext();
        EXPECT_EQ(query.FieldNamed("seq").TextValue(), "6");
        const auto started = TClock::now();
        if (byAnotherCommand) {
            database.Connection().Execute("UPDATE nokey SET b = b + 1 WHERE a = 'kept'");
        } else {
            query.Close();
        }
        // Reading it all would take minutes.
        EXPECT_LT(TClock::now() - started, std::chrono::seconds(20));
        if (byAnotherCommand) {
            // The query reads on from where it was.
            query.MoveNext();
            EXPECT_EQ(query.FieldNamed("seq").TextValue(), "7");
            query.Close();
        }
        TQuery next("quNext", database);
        next.SetSQLText("SELECT b FROM nokey WHERE a = 'kept'");
        next.Open();
        EXPECT_EQ(next.FieldNamed("b").TextValue(), keptAfter);
    }
    EXPECT_TRUE(database.InTransaction());
    database.Rollback();
}

TEST_F(MariaDbEngineTest, TransactionsAndStreamsInside) {
    database.Open();
    database.StartTransaction();
    EXPECT_TRUE(database.InTransaction());
    database.Connection().Execute("DELETE FROM nokey");
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT * FROM person");
    query.Open();
    database.Connection().Execute("INSERT INTO nokey VALUES ('y', 5)");  // the stream lets go
    query.MoveNext();
    database.Rollback();
    EXPECT_FALSE(database.InTransaction());
    EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM nokey"), "1");
}

// Kept to reading, a connection refuses writes, also those of a statement that reads.
TEST_F(MariaDbEngineTest, AConnectionKeptToReadingChangesNothing) {
    TConnection& connection = Connection();
    const std::pair<const char*, bool> judged[] = {
        {"SELECT * FROM person", true},
        {" /* why */ (SELECT 1)", true},
        {"# note\nWITH x AS (SELECT 1) SELECT * FROM x", true},
        {"SHOW TABLES", true},
        {"INSERT INTO nokey VALUES ('y', 2) RETURNING b", false},
        {"DELETE FROM nokey", false},
    };
    for (const auto& [sql, readOnly] : judged) EXPECT_EQ(connection.IsReadOnly(sql), readOnly) << sql;
    connection.RestrictToReads();
    for (const char* sql : {"UPDATE nokey SET b = b + 1", "CREATE TABLE more (x INT)",
                            "INSERT INTO nokey SELECT 'z', 1"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(connection.Execute(sql), EDatabaseError);
    }
    EXPECT_EQ(MariaDbExecAsRoot("SELECT COUNT(*) FROM nokey"), "1");
}

}  // namespace
}  // namespace kestrow
