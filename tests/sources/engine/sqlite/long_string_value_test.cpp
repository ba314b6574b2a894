// SQLite keeps in a VARCHAR(n) column whatever it is given: longer texts and NUL bytes. The field
// delivers such a value whole, and the generated literal carries all of it, as it does for the
// same value in a TEXT column.
#include <gtest/gtest.h>

#include "generate/generate_run.h"
#include "generate/test_support.h"
#include "sources/engine/query.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;
using testing::TempDir;

// The script the generator writes for column c of `sql`'s rows.
std::string Generated(TDatabase& database, const std::string& sql, const TempDir& dir,
                      TFieldType expectedType) {
    TQuery query("quQuery", database);
    query.SetSQLText(sql);
    query.Open();
    EXPECT_EQ(query.FieldNamed("c").DataType(), expectedType);
    TGenerateRequest request;
    request.tableName = "S";
    request.fileName = dir.File("s.sql");
    request.fields = {{"c", true}};
    TGenerateHost host;
    EXPECT_EQ(RunGeneration(query, request, host), 3);
    return testing::ReadBytes(request.fileName);
}

// SQLite keeps more than a VARCHAR's declared size, and NUL bytes: the string field writes it all.
TEST(LongStringValue, AVarcharValueIsWrittenWholeAsInATextColumn) {
    SqliteFixture db(
        "CREATE TABLE s(id INTEGER PRIMARY KEY, v VARCHAR(10), w TEXT);"
        "INSERT INTO s(id, v) VALUES (1, printf('%.*c', 10000, 'x') || 'end'),"
        " (2, 'a' || char(0) || 'b'), (3, 'short');"
        "UPDATE s SET w = v;");
    TempDir dir;
    const std::string fromVarchar =
        Generated(db.Database(), "SELECT v AS c FROM s ORDER BY id", dir, TFieldType::ftString);
    const std::string fromText =
        Generated(db.Database(), "SELECT w AS c FROM s ORDER BY id", dir, TFieldType::ftMemo);
    EXPECT_NE(fromText.find(std::string(10000, 'x') + "end"), std::string::npos);
    EXPECT_EQ(fromVarchar.size(), fromText.size());
    EXPECT_TRUE(fromVarchar == fromText);
}

}  // namespace
}  // namespace kestrow
