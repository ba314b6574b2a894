// The schema of a dialect script: the type each target gets for a source column, the CREATE TABLE
// text, and what a run writes around its rows.
#include "generate/create_table.h"

#include <gtest/gtest.h>

#include "generate/dialect_registry.h"
#include "generate/memory_dataset.h"
#include "generate/type_mapping.h"
#include "test_support.h"

namespace kestrow {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Builds a column whose declared text equals its base type, so a test needing a fuller declaration
// sets declared afterwards. -1 leaves length, precision or scale without a size, and ftMemo is the
// field type unless one is given.
TColumnSchema Column(std::string name, std::string base, int length = -1, int precision = -1,
                     int scale = -1, TFieldType field = TFieldType::ftMemo) {
    TColumnSchema column;
    column.name = std::move(name);
    column.declared = base;
    column.base = std::move(base);
    column.length = length;
    column.precision = precision;
    column.scale = scale;
    column.fieldType = field;
    return column;
}

// Each row maps one source column to one target engine and must give exactly the expected type
// text.
TEST(TypeMappingTest, EachTargetGetsATypeThatHoldsTheSourceColumn) {
    using E = TSourceEngine;
    using T = TTargetEngine;
    // numeric(70,2) is past the Mysql target's digits and falls back to DECIMAL(65,30), the same
    // as a numeric with no size. A varchar of 300 becomes LONGTEXT while 40 stays VARCHAR(40). An
    // unknown type such as jsonb also becomes LONGTEXT.
    const struct {
        const char* name;
        TSourceEngine source;
        TColumnSchema column;
        TTargetEngine target;
        const char* expected;
    } cases[] = {
        {"a decimal with its size", E::Postgres, Column("n", "numeric", -1, 12, 2), T::Mysql,
         "DECIMAL(12,2)"},
        {"a decimal past MariaDB's digits", E::Postgres, Column("n", "numeric", -1, 70, 2),
         T::Mysql, "DECIMAL(65,30)"},
        {"a decimal without a size", E::Postgres, Column("n", "numeric"), T::Mysql,
         "DECIMAL(65,30)"},
        {"a short varchar", E::Postgres, Column("s", "character varying", 40), T::Mysql,
         "VARCHAR(40)"},
        {"a varchar too long for a MariaDB row", E::Postgres,
         Column("s", "character varying", 300), T::Mysql, "LONGTEXT"},
        {"an unsigned 64-bit integer", E::Mariadb, Column("u", "bigint unsigned"), T::Postgres,
         "numeric(20)"},
        {"an unsigned 32-bit integer", E::Mariadb, Column("u", "int unsigned"), T::Postgres,
         "bigint"},
        {"MariaDB's BOOLEAN, read as a truth value", E::Mariadb,
         Column("f", "tinyint", -1, -1, -1, TFieldType::ftBoolean), T::Postgres, "boolean"},
        {"a MariaDB decimal of whole numbers", E::Mariadb, Column("d", "decimal", -1, 10, 0),
         T::Postgres, "numeric(10,0)"},
        {"an instant into MariaDB", E::Postgres, Column("ts", "timestamp with time zone"),
         T::Mysql, "DATETIME(6)"},
        {"an SQLite column by its field", E::Sqlite,
         Column("i", "smallint", -1, -1, -1, TFieldType::ftSmallint), T::Postgres, "bigint"},
        {"a field of a SELECT", E::Fields, Column("b", "", -1, -1, -1, TFieldType::ftBlob),
         T::Mysql, "LONGBLOB"},
        {"a type the mapping does not know", E::Postgres, Column("j", "jsonb"), T::Mysql,
         "LONGTEXT"},
    };
    // The case name is streamed on a mismatch because the loop has no SCOPED_TRACE.
    for (const auto& c : cases) {
        EXPECT_EQ(TargetColumnType(c.source, c.column, c.target), c.expected) << c.name;
    }
    // The source's own engine keeps the declaration whole.
    TColumnSchema declared = Column("n", "numeric", -1, 12, 2);
    // Only declared differs from base here. The same engine keeps "numeric(12,2)" whole, while
    // Sqlite gets plain NUMERIC.
    declared.declared = "numeric(12,2)";
    EXPECT_EQ(TargetColumnType(E::Postgres, declared, T::Postgres), "numeric(12,2)");
    EXPECT_EQ(TargetColumnType(E::Postgres, declared, T::Sqlite), "NUMERIC");
}

TEST(CreateTableTest, KeyInItsOwnOrderIdentityQuotedNamesAndMoreLines) {
    TColumnSchema id = Column("id", "integer");
    // keyPosition sets the key order apart from the column order: id is listed first but is second
    // in the key, giving PRIMARY KEY ("order", id).
    id.keyPosition = 2;
    id.identity = TIdentity::Always;
    // In the expected text "order" and "Note" come out double-quoted while id stays bare.
    TColumnSchema order = Column("order", "text");
    order.keyPosition = 1;
    TColumnSchema note = Column("Note", "text");
    // The key column order gets NOT NULL without notNull being set; note gets it only from
    // notNull.
    note.notNull = true;
    std::string out;
    // true gives IF NOT EXISTS. The extra line follows the PRIMARY KEY line, each line ending in a
    // comma and CRLF except the last.
    AppendCreateTable(out, *FindTargetDialect("postgres"), "t", TSourceEngine::Postgres,
                      {id, order, note}, true, {"FOREIGN KEY (id) REFERENCES p (id)"});
    EXPECT_EQ(out,
              "CREATE TABLE IF NOT EXISTS t (\r\n"
              "  id integer NOT NULL GENERATED ALWAYS AS IDENTITY,\r\n"
              "  \"order\" text NOT NULL,\r\n"
              "  \"Note\" text NOT NULL,\r\n"
              "  PRIMARY KEY (\"order\", id),\r\n"
              "  FOREIGN KEY (id) REFERENCES p (id)\r\n"
              ");\r\n\r\n");

    // A key of which a column is not written is no key of the target; MariaDB's counter only
    // on the first key column.
    TColumnSchema second = Column("b", "integer");
    // Alone, b sits at key position 2 with nothing at position 1, so the Mysql table below has no
    // PRIMARY KEY at all.
    second.keyPosition = 2;
    // id takes position 1 for the second call, so both key columns are written.
    id.keyPosition = 1;
    out.clear();
    // false drops IF NOT EXISTS; the Mysql dialect adds the charset and collation after the
    // closing parenthesis.
    AppendCreateTable(out, *FindTargetDialect("mysql"), "t", TSourceEngine::Postgres, {second},
                      false);
    EXPECT_EQ(out,
              "CREATE TABLE t (\r\n  b INT NOT NULL\r\n) DEFAULT CHARSET=utf8mb4 "
              "COLLATE=utf8mb4_bin;\r\n\r\n");
    out.clear();
    // With both columns the key is (id, b), and id, the first key column with an identity, gets
    // AUTO_INCREMENT.
    AppendCreateTable(out, *FindTargetDialect("mysql"), "t", TSourceEngine::Postgres,
                      {id, second}, false);
    EXPECT_NE(out.find("id INT NOT NULL AUTO_INCREMENT,"), std::string::npos) << out;
    EXPECT_NE(out.find("PRIMARY KEY (id, b)"), std::string::npos) << out;
}

// Each test writes out.sql in its own temporary directory.
class CreateTableRunTest : public ::testing::Test {
  protected:
    // Builds a request for a postgres-sourced schema: id is a key with a by-default identity, and
    // g is generated; both fields are selected.
    TGenerateRequest Request(const char* dialect) {
        TGenerateRequest request{"T", file, {{"id", true}, {"g", true}}, TOrigin::FirstRecord};
        request.shape.dialect = FindTargetDialect(dialect);
        request.sourceSchema.engine = TSourceEngine::Postgres;
        TColumnSchema id = Column("id", "integer");
        id.keyPosition = 1;
        id.identity = TIdentity::ByDefault;
        TColumnSchema g = Column("g", "integer");
        g.generated = true;
        request.sourceSchema.columns = {id, g};
        return request;
    }
    // Defines the fields in schema order, gives g twice id (1→2, 2→4), then opens the data.
    void Fill(int records) {
        data.DefineField("id", TFieldType::ftInteger);
        data.DefineField("g", TFieldType::ftInteger);
        for (int i = 1; i <= records; ++i) data.AppendRecord({std::int64_t{i}, std::int64_t{i * 2}});
        data.Open();
    }

    TempDir dir;
    std::string file = dir.File("out.sql");
    TMemoryDataSet data{"md"};
    TGenerateHost host;
};

TEST_F(CreateTableRunTest, TheTableComesFirstAndTheCounterAfterTheRows) {
    Fill(2);
    TGenerateRequest request = Request("postgres");
    // With these flags the script starts with DROP TABLE IF EXISTS and a plain CREATE TABLE.
    request.shape.schema = {true, true, false};
    request.shape.transaction = true;
    RunGeneration(data, request, host);
    // The order is table, BEGIN, rows, COMMIT, then setval, which moves id's sequence to the
    // highest id written. HAVING drops the row max() gives on an empty table. g is written here
    // because the script makes the table.
    EXPECT_EQ(ReadBytes(file),
              "DROP TABLE IF EXISTS T;\r\n\r\n"
              "CREATE TABLE T (\r\n  id integer NOT NULL GENERATED BY DEFAULT AS IDENTITY,\r\n"
              "  g integer,\r\n  PRIMARY KEY (id)\r\n);\r\n\r\n"
              "BEGIN;\r\n\r\n"
              "INSERT INTO T \r\n(id, g)\r\nVALUES \r\n(1, 2);\r\n\r\n"
              "INSERT INTO T \r\n(id, g)\r\nVALUES \r\n(2, 4);\r\n\r\n"
              "COMMIT;\r\n\r\n"
              "SELECT setval(pg_get_serial_sequence('T', 'id'), max(id)) FROM T"
              " HAVING max(id) IS NOT NULL;\r\n\r\n");
}

// Zero records still write the CREATE TABLE, and the run returns 0; in sqlite, integer maps to
// INTEGER.
TEST_F(CreateTableRunTest, AnEmptySourceStillMakesItsTable) {
    Fill(0);
    TGenerateRequest request = Request("sqlite");
    request.shape.schema.createTable = true;
    EXPECT_EQ(RunGeneration(data, request, host), 0);
    EXPECT_EQ(ReadBytes(file),
              "CREATE TABLE T (\r\n  id INTEGER NOT NULL,\r\n  g INTEGER,\r\n"
              "  PRIMARY KEY (id)\r\n);\r\n\r\n");
}

// With no CREATE TABLE requested, g is left out of the INSERT although it is selected.
TEST_F(CreateTableRunTest, WithoutTheTableAGeneratedColumnIsLeftToTheTarget) {
    Fill(1);
    RunGeneration(data, Request("postgres"), host);
    EXPECT_EQ(ReadBytes(file), "INSERT INTO T \r\n(id)\r\nVALUES \r\n(1);\r\n\r\n");
}

// Only postgres gets OVERRIDING SYSTEM VALUE for an Always identity. g is deselected so the column
// list is just (id).
TEST_F(CreateTableRunTest, AnIdentityGeneratedAlwaysIsOverriddenOnPostgresOnly) {
    Fill(1);
    for (const char* dialect : {"postgres", "mysql"}) {
        TGenerateRequest request = Request(dialect);
        request.sourceSchema.columns[0].identity = TIdentity::Always;
        request.fields[1].selected = false;
        RunGeneration(data, request, host);
        const std::string expected = std::string(dialect) == "postgres"
                                         ? "(id)\r\nOVERRIDING SYSTEM VALUE\r\nVALUES"
                                         : "(id)\r\nVALUES";
        EXPECT_NE(ReadBytes(file).find(expected), std::string::npos) << ReadBytes(file);
    }
}

}  // namespace
}  // namespace kestrow
