// The PostgreSQL engine against the throwaway test server.
#include <gtest/gtest.h>

#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/literal.h"
#include "generate/test_support.h"
#include "sources/engine/foreign_key_support.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::PgExecAsSuperuser;
using testing::PgTestAlias;
using testing::PgTestServer;

// Rebuilds the suite's tables from scratch, dropping them first; the CASCADE also drops the view
// on person. person gets 2000 rows with serial ids 1 to 2000 and seven cities, city0 to city6.
// nokey has no primary key and one row. other.t lies outside the public schema. Row 1 of types
// fills every column, and row 2 sets only id, so its other columns are NULL. The grants let the
// role kestrow read and write all of it, including the serial sequence of person.
const char* kSchema = R"sql(
DROP SCHEMA IF EXISTS other CASCADE;
DROP TABLE IF EXISTS person, nokey, types CASCADE;
CREATE TABLE person(id serial PRIMARY KEY, name varchar(40) NOT NULL, city text, born date);
INSERT INTO person(name, city, born)
  SELECT 'name' || i, 'city' || (i % 7), date '2000-01-01' + i FROM generate_series(1, 2000) i;
CREATE TABLE nokey(a text, b int);
INSERT INTO nokey VALUES ('x', 1);
CREATE VIEW person_names AS SELECT name FROM person;
CREATE SCHEMA other;
CREATE TABLE other.t(x int PRIMARY KEY);
INSERT INTO other.t VALUES (41), (42);
CREATE TABLE types(
  id int PRIMARY KEY, f_bool bool, f_int2 int2, f_int4 int4, f_int8 int8, f_float4 float4,
  f_float8 float8, f_money money, f_numeric numeric(12,4), f_date date, f_time time,
  f_timetz timetz, f_ts timestamp, f_tstz timestamptz, f_char char(3), f_varchar varchar(10),
  f_text text, f_uuid uuid, f_json jsonb, f_bytea bytea, f_array int[]);
INSERT INTO types VALUES (1, true, -32768, 2147483647, -9223372036854775808, 1.5, 0.1,
  '1234.56', 12.34565, '1970-03-05', '14:05:09.5', '14:05:09+02', '1970-03-05 00:00:00',
  '2024-01-31 14:05:09+00', 'ab', 'it''s', E'tab\there #1', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',
  '{"a": 1}', '\x0102', '{1,2}');
INSERT INTO types(id) VALUES (2);
GRANT ALL ON ALL TABLES IN SCHEMA public, other TO kestrow;
GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO kestrow;
GRANT USAGE ON SCHEMA other TO kestrow;
)sql";

// Each test opens its own session, database and table on the alias "PG". The tables come from
// kSchema.
class PgTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite, not before each test. Rows one test changes therefore stay
    // changed for the tests after it, such as the name of person 1 or the b of nokey.
    static void SetUpTestSuite() { PgExecAsSuperuser(kSchema); }

    // The login callback reads givenPassword each time Open runs, not when SetUp runs. A test can
    // change givenPassword between two opens to try another password.
    void SetUp() override {
        database.SetAliasName("PG");
        database.SetOnLogin([this](const std::string&, std::string& user, std::string& password) {
            user = server.user;
            password = givenPassword;
            return true;
        });
    }
    void OpenTable(const std::string& name) {
        table.SetTableName(name);
        table.Open();
    }
    // Renders the field's value in the current record through FieldLiteral. The table must be open
    // and on a record.
    std::string Literal(const std::string& field) { return FieldLiteral(table.FieldNamed(field)); }

    // The members are initialised in the order they are declared, and each one uses the one before
    // it. server supplies givenPassword and the alias, session holds the alias, database sits on
    // session and table on database. Reordering these lines would read members that are not yet
    // built.
    testing::TPgTestServer server = PgTestServer();
    std::string givenPassword = server.password;
    TSession session{{PgTestAlias(server)}};
    TDatabase database{session};
    TTable table{"tbTable", database};
};

TEST_F(PgTest, LoginAcceptedAndRefused) {
    database.Open();
    EXPECT_TRUE(database.IsSQLBased());
    database.Close();
    // From here on the callback hands the server a wrong password.
    givenPassword = "wrong";
    try {
        database.Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(error.Message().find("password authentication failed"), std::string::npos)
            << error.Message();
        EXPECT_EQ(error.Message().find("wrong"), std::string::npos);  // never the password
    }
    EXPECT_FALSE(database.Connected());
    // libpq would read the password only up to the NUL byte, and the login would succeed.
    givenPassword = server.password + std::string("\0tail", 5);
    // std::string("\0tail", 5) keeps all five bytes, so the password is the right one followed by
    // a NUL and "tail". Open must refuse it before connecting and name the setting, not its value.
    try {
        database.Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "The connection setting 'password' holds a NUL byte");
    }
    // A refused setting leaves the database closed, just as a refused login does.
    EXPECT_FALSE(database.Connected());
}

TEST_F(PgTest, TableListing) {
    std::vector<std::string> names;
    session.GetTableNames(database, "*.*", false, false, names);
    for (const char* expected : {"person", "nokey", "person_names", "types", "other.t"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    EXPECT_EQ(std::find(names.begin(), names.end(), "pg_class"), names.end());
    session.GetTableNames(database, "*.*", false, true, names);
    EXPECT_NE(std::find(names.begin(), names.end(), "pg_class"), names.end());
}

TEST_F(PgTest, ForeignKeysNameTheirParentsAsTheListingDoes) {
    // Lowers client_min_messages so the DROP IF EXISTS notices stay quiet. The tables cover a
    // self-reference (fk_b.up), a two-column key given in another order than the parent's (y, x
    // onto q, p) and a DEFERRABLE key.
    PgExecAsSuperuser(R"sql(
        SET client_min_messages TO warning;
        DROP TABLE IF EXISTS fk_c, fk_b, fk_a, fk_pair, other.fk_far CASCADE;
        CREATE TABLE fk_a(id int PRIMARY KEY);
        CREATE TABLE fk_b(id int PRIMARY KEY, a_id int REFERENCES fk_a, up int REFERENCES fk_b(id));
        CREATE TABLE fk_pair(p int, q text, PRIMARY KEY (p, q));
        CREATE TABLE fk_c(id int PRIMARY KEY, b_id int REFERENCES fk_b(id), x int, y text,
          FOREIGN KEY (y, x) REFERENCES fk_pair(q, p) DEFERRABLE);
        CREATE TABLE other.fk_far(id int PRIMARY KEY, t_x int REFERENCES other.t(x));
        GRANT ALL ON ALL TABLES IN SCHEMA public, other TO kestrow;
    )sql");
    database.Open();
    TConnection& connection = database.Connection();
    // Runs the shared foreign-key cases against this PostgreSQL connection. The checks below add
    // the cases specific to schemas.
    testing::ExpectForeignKeyCases(connection);
    // A table outside the search path is named with its schema, as the listing names it.
    const std::vector<TForeignKey> far = connection.ForeignKeys("other.fk_far");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].parent, "other.t");
    EXPECT_EQ(far[0].fields, std::vector<std::string>{"t_x"});
    // A view has no foreign keys, so the list is empty rather than an error.
    EXPECT_TRUE(connection.ForeignKeys("person_names").empty());
    // Drops the extra tables so the suite's other tests see only what kSchema made.
    PgExecAsSuperuser("DROP TABLE fk_c, fk_b, fk_a, fk_pair, other.fk_far");
}

TEST_F(PgTest, EachTypeRow) {
    OpenTable("types");
    // Both float widths map to ftFloat, and time with or without a zone maps to ftTime. char and
    // varchar become ftString. text, uuid, jsonb and arrays become ftMemo, and bytea becomes
    // ftBlob.
    const std::vector<std::pair<std::string, TFieldType>> types = {
        {"f_bool", TFieldType::ftBoolean},   {"f_int2", TFieldType::ftSmallint},
        {"f_int4", TFieldType::ftInteger},   {"f_int8", TFieldType::ftLargeint},
        {"f_float4", TFieldType::ftFloat},   {"f_float8", TFieldType::ftFloat},
        {"f_money", TFieldType::ftCurrency}, {"f_numeric", TFieldType::ftBCD},
        {"f_date", TFieldType::ftDate},      {"f_time", TFieldType::ftTime},
        {"f_timetz", TFieldType::ftTime},    {"f_ts", TFieldType::ftDateTime},
        {"f_tstz", TFieldType::ftDateTime},  {"f_char", TFieldType::ftString},
        {"f_varchar", TFieldType::ftString}, {"f_text", TFieldType::ftMemo},
        {"f_uuid", TFieldType::ftMemo},      {"f_json", TFieldType::ftMemo},
        {"f_bytea", TFieldType::ftBlob},     {"f_array", TFieldType::ftMemo}};
    for (const auto& [name, type] : types) {
        EXPECT_EQ(table.FieldNamed(name).DataType(), type) << name;
    }
    // Each expected literal follows from the row kSchema inserted. numeric(12,4) stored 12.34565
    // as 12.3457. The timestamp at midnight prints as the date alone, and 14:05:09.5 prints
    // without its fraction. char(3) pads 'ab' to 'ab '. The tab shows as #9 with the literal #
    // doubled to ##. The quote in it's is doubled. f_tstz has no expected literal here.
    const std::vector<std::pair<std::string, std::string>> literals = {
        {"f_bool", "\"T\""},
        {"f_int2", "-32768"},
        {"f_int4", "2147483647"},
        {"f_int8", "-9223372036854775808"},
        {"f_float4", "1.5"},
        {"f_float8", "0.1"},
        {"f_money", "1234.56"},
        {"f_numeric", "12.3457"},
        {"f_date", "\"3/5/70\""},
        {"f_time", "\"2:05:09 pm\""},
        {"f_timetz", "\"2:05:09 pm\""},
        {"f_ts", "\"3/5/70\""},
        {"f_char", "'ab '"},
        {"f_varchar", "'it''s'"},
        {"f_text", "'tab#9here ##1'"},
        {"f_uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"},
        {"f_json", "'{\"a\": 1}'"},
        {"f_array", "'{1,2}'"}};
    for (const auto& [name, literal] : literals) EXPECT_EQ(Literal(name), literal) << name;
    // The s suffix keeps the string at both bytes, 0x01 and 0x02, which are the raw bytea content.
    EXPECT_EQ(table.FieldNamed("f_bytea").TextValue(), "\x01\x02"s);
    EXPECT_EQ(table.FieldNamed("f_char").Size(), 3);
    // Moves to row 2, where only id was set. The loop starts at 1 to skip id, the first column,
    // and expects every other field to render as "Null".
    table.MoveNext();
    for (int i = 1; i < table.FieldCount(); ++i) EXPECT_EQ(FieldLiteral(table.Fields(i)), "Null");
}

TEST_F(PgTest, ValuesTheTypesCannotHoldFailNamingTheField) {
    // 'infinity' is a valid PostgreSQL date, and 1e30 fits an unbounded numeric. Reading them
    // through the field types must fail.
    PgExecAsSuperuser(
        "DROP TABLE IF EXISTS odd; CREATE TABLE odd(id int PRIMARY KEY, d date, n numeric);"
        "INSERT INTO odd VALUES (1, 'infinity', 1e30); GRANT ALL ON odd TO kestrow;");
    OpenTable("odd");
    try {
        table.FieldNamed("d").TextValue();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        // The message must carry both the value and the field name in quotes.
        EXPECT_NE(error.Message().find("infinity"), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find("'d'"), std::string::npos) << error.Message();
    }
    EXPECT_THROW(table.FieldNamed("n").TextValue(), EDatabaseError);
}

TEST_F(PgTest, OrderByAnyFieldAndBookmarks) {
    OpenTable("person");
    // Orders by city, then by name within a city, with the two names separated by ";". No index on
    // those columns exists. Setting the order keeps the current record (id 1) until the next move.
    table.SetIndexFieldNames("city;name");               // no index needed on a server
    EXPECT_EQ(table.FieldNamed("id").TextValue(), "1");  // still the current record
    table.MoveFirst();
    // city0 sorts first of city0 to city6.
    EXPECT_EQ(table.FieldNamed("city").TextValue(), "city0");
    // 1499 steps lead to the 1500th row in this order, far past the start. Returning to its mark
    // then has to find the row again rather than step back to it.
    for (int i = 1; i < 1500; ++i) table.MoveNext();
    const std::string farId = table.FieldNamed("id").TextValue();
    TMark far = table.MarkRecord();
    table.MoveFirst();
    table.ReturnToMark(far);
    EXPECT_EQ(table.FieldNamed("id").TextValue(), farId);
    // Stepping back one row before MoveLast checks that the last row is still reached from an
    // earlier position.
    table.MovePrior();
    table.MoveLast();
    EXPECT_TRUE(table.AtEnd());
}

TEST_F(PgTest, EditingByPrimaryKeyWithBoundValues) {
    OpenTable("person");
    table.Edit();
    // The text looks like SQL that closes the statement and drops the table. The check below finds
    // it stored verbatim in row 1, which shows the value travels as a bound parameter and not as
    // SQL text.
    table.FieldNamed("name").SetValue("O'Brien'); DROP TABLE person; --"s);
    table.Post();
    EXPECT_EQ(PgExecAsSuperuser("SELECT name FROM person WHERE id = 1"),
              "O'Brien'); DROP TABLE person; --");
    table.Insert();
    table.FieldNamed("id").SetValue(std::int64_t{90000});
    table.FieldNamed("name").SetValue("New"s);
    table.Post();
    EXPECT_EQ(table.FieldNamed("id").TextValue(), "90000");
    table.Delete();
    // Delete removed the row on the server, not only from the table's view.
    EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) FROM person WHERE id = 90000"), "0");
    table.Close();

    // nokey has no primary key, so the table cannot identify a row to change and refuses Edit.
    OpenTable("nokey");
    EXPECT_FALSE(table.CanModify());
    EXPECT_THROW(table.Edit(), EDatabaseError);
    table.Close();
    // A table outside the search path opens by its schema-qualified name and can be changed,
    // because it has a key.
    OpenTable("other.t");
    EXPECT_EQ(table.FieldNamed("x").TextValue(), "41");
    EXPECT_TRUE(table.CanModify());
}

// A NUL byte would reach the server cut (libpq reads a text up to it), so that an edit could
// write another value, or find another row, than the one given: it is refused naming the field.
TEST_F(PgTest, ANulByteInAnEditedTextIsRefusedNamingTheField) {
    OpenTable("person");
    // Keeps the stored city so the end of the test can show the refused edit left it unchanged.
    const std::string city = PgExecAsSuperuser("SELECT city FROM person WHERE id = 1");
    table.Edit();
    // The explicit length 8 keeps the NUL and the "here" after it inside the value.
    table.FieldNamed("city").SetValue(std::string("cut\0here", 8));
    try {
        table.Post();
        ADD_FAILURE() << "posted";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(),
                  "The value for field 'city' holds a NUL byte, which a PostgreSQL text cannot "
                  "hold");
    }
    // Discards the refused edit so the table leaves edit mode.
    table.Cancel();
    EXPECT_EQ(PgExecAsSuperuser("SELECT city FROM person WHERE id = 1"), city);
}

// Kept to reading, a connection refuses writes, also those a function of a SELECT makes.
TEST_F(PgTest, AConnectionKeptToReadingChangesNothing) {
    // RestrictToReads applies to the open connection, so the database must be opened first.
    database.Open();
    database.Connection().RestrictToReads();
    const std::string before = PgExecAsSuperuser("SELECT b FROM nokey");
    // The cases are a plain UPDATE, a SELECT whose nextval advances the sequence of person, and a
    // CREATE TABLE. Each must throw.
    for (const char* sql : {"UPDATE nokey SET b = b + 1", "SELECT nextval('person_id_seq')",
                            "CREATE TABLE more (x int)"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(database.Connection().Execute(sql), EDatabaseError);
    }
    // Reading still works on the restricted connection.
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT count(*) AS n FROM other.t");
    query.Open();
    EXPECT_EQ(query.FieldNamed("n").TextValue(), "2");
    // The b of nokey is the same as before, so the refused UPDATE changed nothing.
    EXPECT_EQ(PgExecAsSuperuser("SELECT b FROM nokey"), before);
}

TEST_F(PgTest, Queries) {
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT id, name FROM person WHERE id = :id");
    // ":id" marks a parameter, and none is given, so Open fails.
    EXPECT_THROW(query.Open(), EDatabaseError);
    // "::" stands for one colon, so casts are written with CAST.
    query.SetSQLText("SELECT CAST(x AS text) AS v FROM other.t ORDER BY x;");
    query.Open();
    EXPECT_EQ(query.FieldNamed("v").TextValue(), "41");
    // A query result cannot be changed, even when it reads a keyed table.
    EXPECT_FALSE(query.CanModify());
    query.SetSQLText("UPDATE nokey SET b = 2");
    try {
        query.Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "Error creating cursor handle");
    }
    EXPECT_EQ(PgExecAsSuperuser("SELECT b FROM nokey"), "2");
    query.SetSQLText("SELECT nothing_here FROM person");
    try {
        query.Open();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        // The server's own message comes through unchanged.
        EXPECT_EQ(error.Message(), "column \"nothing_here\" does not exist");
    }
}

TEST_F(PgTest, TwoDataSetsShareTheConnection) {
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT id FROM person ORDER BY id");
    query.Open();
    // Opening the table runs a statement while the query still has rows to read. Both then keep
    // moving, each on its own rows.
    OpenTable("other.t");  // uses the connection while the query streams
    query.MoveNext();
    // The query opened on id 1, so one MoveNext gives id 2.
    EXPECT_EQ(query.FieldNamed("id").TextValue(), "2");
    table.MoveNext();
    query.MoveNext();
    EXPECT_EQ(query.FieldNamed("id").TextValue(), "3");
    EXPECT_EQ(table.FieldNamed("x").TextValue(), "42");
}

TEST_F(PgTest, TransactionsAndStreamsInside) {
    database.Open();
    database.StartTransaction();
    // The DELETE and the INSERT below both run inside the transaction.
    database.Connection().Execute("DELETE FROM nokey");
    TQuery query("quQuery", database);
    query.SetSQLText("SELECT * FROM person");
    query.Open();
    database.Connection().Execute("INSERT INTO nokey VALUES ('y', 5)");  // the stream lets go
    // Moving the query still works after the stream was let go.
    query.MoveNext();
    database.Rollback();
    // The rollback undid both changes, leaving the one row nokey had.
    EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) FROM nokey"), "1");
}

TEST_F(PgTest, TheServerTellsWhetherAStatementOnlyReads) {
    // A data-changing WITH, an INSERT ... RETURNING and two statements in one text all count as
    // writing, even when they return rows.
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM person", true},
        {" /* why */ (SELECT 1)", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"SHOW search_path", true},
        {"WITH gone AS (DELETE FROM nokey WHERE false RETURNING b) SELECT * FROM gone", false},
        {"INSERT INTO nokey VALUES ('y', 2) RETURNING b", false},
        {"SELECT 1; DELETE FROM nokey", false},
    };
    database.Open();
    const std::string before = PgExecAsSuperuser("SELECT count(*) FROM nokey");
    // Runs every case twice, first outside a transaction and then inside one.
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) database.StartTransaction();
        for (const auto& [sql, readOnly] : cases) {
            SCOPED_TRACE(sql);
            EXPECT_EQ(database.Connection().IsReadOnly(sql), readOnly);
        }
        // One the server refuses to plan fails with the server's own message.
        for (const char* refused : {"SELECT * FROM no_such_table", "SELECT b FROM nokey WHERE"}) {
            SCOPED_TRACE(refused);
            try {
                database.Connection().IsReadOnly(refused);
                ADD_FAILURE() << "judged";
            } catch (const EDBEngineError& e) {
                EXPECT_TRUE(e.Message().find("does not exist") != std::string::npos ||
                            e.Message().find("syntax error") != std::string::npos)
                    << e.Message();
            }
        }
        // A statement the server could not plan leaves the transaction usable.
        EXPECT_EQ(database.Connection().Execute("UPDATE nokey SET b = b"), std::stoll(before));
        // Rolls back the transaction opened for the second pass.
        if (inTransaction) database.Rollback();
    }
    EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) FROM nokey"), before);  // nothing ran
}

TEST_F(PgTest, AStatementThatChangesDataIsNeverRunTwice) {
    // Clears any 'z' rows, so the count below is the rows of this one run.
    PgExecAsSuperuser("DELETE FROM nokey WHERE a = 'z'");
    TQuery query("quQuery", database);
    // The WITH inserts three rows and returns their b values, 1 to 3. Running it twice would add
    // six.
    query.SetSQLText(
        "WITH added AS (INSERT INTO nokey SELECT 'z', g FROM generate_series(1, 3) g RETURNING b)"
        " SELECT b FROM added ORDER BY b");
    query.Open();
    // Open read b = 1, and this MoveNext reads b = 2.
    query.MoveNext();
    OpenTable("other.t");  // another command makes the stream let go
    // Reading on would need the statement to run again, so it throws instead.
    EXPECT_THROW(query.MoveNext(), EDatabaseError);
    // The rows read before are kept: going back needs no second run.
    query.MoveFirst();
    EXPECT_EQ(query.FieldNamed("b").TextValue(), "1");
    // Exactly three rows were added, so the statement ran once.
    EXPECT_EQ(PgExecAsSuperuser("SELECT count(*) FROM nokey WHERE a = 'z'"), "3");
}

// A server that goes away in the middle of a run: the run ends with the server's error, the file
// holds the complete statements written until then, and the progress shows their count.
TEST_F(PgTest, ServerGoneInTheMiddleOfARun) {
    // On the third ProcessMessages call, ends the server processes whose application_name is
    // 'kestrow' in the current database, except the one running this query. The run is still going
    // when this happens.
    class KillingHost : public TGenerateHost {
      public:
        // Keeps the last progress text, so the count it reports can be compared with the file.
        void ShowProgressText(const std::string& text) override { last = text; }
        void ProcessMessages() override {
            if (++calls == 3) {
                PgExecAsSuperuser(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                    " WHERE application_name = 'kestrow' AND pid <> pg_backend_pid()"
                    " AND datname = current_database()");
            }
        }
        int calls = 0;
        std::string last;
    };
    // Two million rows make the run long enough that it is still writing when the third
    // ProcessMessages call ends the connection.
    PgExecAsSuperuser(
        "DROP TABLE IF EXISTS big; CREATE TABLE big AS SELECT i AS id FROM generate_series(1, "
        "2000000) i; GRANT ALL ON big TO kestrow;");
    testing::TempDir dir;
    OpenTable("big");
    KillingHost host;
    TGenerateRequest request{"BIG", dir.File("big.sql"), {{"id", true}}, TOrigin::FirstRecord};
    try {
        RunGeneration(table, request, host);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(error.Message().find("terminat"), std::string::npos) << error.Message();
    }
    const std::string written = testing::ReadBytes(request.fileName);
    ASSERT_GT(written.size(), 0u);
    // The file opens with a whole statement header, with CRLF line ends and "(" before the first
    // value.
    EXPECT_EQ(written.substr(0, 34), "INSERT INTO BIG \r\n(id)\r\nVALUES \r\n(");
    // The file ends after the last complete statement, with no partly written one after it.
    EXPECT_EQ(written.substr(written.size() - 6), ");\r\n\r\n");  // ends with a whole statement
    // Counts the statements written. The progress text must report the same count, and the count
    // must stay below the two million rows.
    std::size_t count = 0;
    for (std::size_t at = written.find("INSERT"); at != std::string::npos;
         at = written.find("INSERT", at + 1))
        ++count;
    EXPECT_EQ(host.last, "Done: " + std::to_string(count) + " records.");
    EXPECT_LT(count, 2'000'000u);
}

}  // namespace
}  // namespace kestrow
