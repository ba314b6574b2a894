// PostgreSQL tables move along their key order with seeks, as SQLite tables do: NULLs sort last
// here, and a key the server makes is found again after an insert.
#include <gtest/gtest.h>

#include "sources/engine/dataset_probe.h"
#include "generate/errors.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow {
namespace {

using testing::PgExecAsSuperuser;
using testing::PgTestAlias;
using testing::PgTestServer;

// Builds the tables once per suite. keyset_big holds ids 1 to 20000. In keyset_odd's 700 rows, grp
// is NULL for every fifth i and otherwise i % 3, while tag is NULL for every seventh i and
// otherwise t0 to t3, so both orders have many ties and NULLs. keyset_made holds 300 rows whose
// serial ids run 1 to 300, each with a made timestamp.
const char* kSchema = R"sql(
DROP TABLE IF EXISTS keyset_big, keyset_odd, keyset_made CASCADE;
CREATE TABLE keyset_big(id int PRIMARY KEY, name text);
INSERT INTO keyset_big SELECT i, 'n' || i FROM generate_series(1, 20000) i;
CREATE TABLE keyset_odd(code text PRIMARY KEY, grp int, tag text);
CREATE INDEX keyset_by_grp_tag ON keyset_odd(grp, tag);
INSERT INTO keyset_odd SELECT 'c' || i, CASE WHEN i % 5 = 0 THEN NULL ELSE i % 3 END,
  CASE WHEN i % 7 = 0 THEN NULL ELSE 't' || (i % 4) END FROM generate_series(1, 700) i;
CREATE TABLE keyset_made(id serial PRIMARY KEY, made timestamp DEFAULT now(), name text);
INSERT INTO keyset_made(name) SELECT 'm' || i FROM generate_series(1, 300) i;
GRANT ALL ON keyset_big, keyset_odd, keyset_made TO kestrow;
GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO kestrow;
)sql";

class PgKeysetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { PgExecAsSuperuser(kSchema); }

    void SetUp() override { testing::UsePgTestLogin(database, server); }
    // An empty order is still set, so a table reopened in the same test drops the previous test's
    // order.
    void OpenTable(const std::string& name, const std::string& order = "") {
        table.SetTableName(name);
        table.SetIndexFieldNames(order);
        table.Open();
    }
    std::string Row() const { return testing::RowText(table); }
    template <typename Move>
    std::int64_t Cost(Move move) {
        return testing::RowsSteppedBy(table, move);
    }
    // Every table read through Id must have an integer column named id.
    std::int64_t Id() const { return std::stoll(table.FieldNamed("id").TextValue()); }

    testing::TPgTestServer server = PgTestServer();
    TSession session{{PgTestAlias(server)}};
    TDatabase database{session};
    TTable table{"tbTable", database};
};

TEST_F(PgKeysetTest, OrdersWithNullsAndTiesReadTheSameBothWays) {
    // "grp" alone leaves ties within each group. Reading forward and backward must still give the
    // same rows, in mirrored order.
    for (const std::string order : {"grp;tag", "grp", ""}) {
        OpenTable("keyset_odd", order);
        std::vector<std::string> forward;
        std::vector<TMark> marks;
        for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
            forward.push_back(Row());
            marks.push_back(table.MarkRecord());
        }
        std::vector<std::string> backward;
        for (table.MoveLast(); !table.AtStart(); table.MovePrior()) backward.push_back(Row());
        ASSERT_EQ(backward.size(), 700u) << order;
        EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin())) << order;
        // Every 41st mark, 18 of the 700 rows, is returned to from the last row. Each must land on
        // the row first read there.
        for (std::size_t i = 0; i < marks.size(); i += 41) {
            table.MoveLast();
            table.ReturnToMark(marks[i]);
            ASSERT_EQ(Row(), forward[i]) << order << " " << i;
        }
        table.Close();
    }
}

TEST_F(PgKeysetTest, BackwardMovesAndBookmarksCostAPage) {
    OpenTable("keyset_big");
    // 15000 steps from id 1 end on id 15001.
    for (int i = 0; i < 15000; ++i) table.MoveNext();
    const TMark far = table.MarkRecord();
    EXPECT_LE(Cost([&] {
                  for (int i = 0; i < 40; ++i) table.MovePrior();
              }),
              300);
    // 40 steps back from 15001 land on 14961.
    EXPECT_EQ(Id(), 14961);
    table.MoveFirst();
    EXPECT_LE(Cost([&] { table.ReturnToMark(far); }), 64);
    EXPECT_EQ(Id(), 15001);
    EXPECT_LE(Cost([&] { table.MoveLast(); }), 256);
    EXPECT_EQ(Id(), 20000);
    // A quarter of the 20000 rows comes to about id 5000.
    table.MoveToPlace(0.25);
    EXPECT_NEAR(static_cast<double>(Id()), 5000, 2);
}

TEST_F(PgKeysetTest, AnInsertedRowWithAServerMadeKeyStaysCurrent) {
    OpenTable("keyset_made");
    // 100 steps from id 1 leave the table on id 101, far from where the new row will sort.
    for (int i = 0; i < 100; ++i) table.MoveNext();
    table.Insert();
    table.FieldNamed("name").SetValue(std::string("fresh"));
    table.Post();
    EXPECT_EQ(table.FieldNamed("name").TextValue(), "fresh");
    // The server made id 301, the next serial after 300 rows, and filled made. The table found the
    // new row and stays on it.
    EXPECT_EQ(Id(), 301);
    EXPECT_FALSE(table.FieldNamed("made").ValueIsNull());
    // The new row sorts right after id 300.
    table.MovePrior();
    EXPECT_EQ(Id(), 300);
    // An edit of a row far from the start stays on it.
    table.MoveFirst();
    // 250 steps lead to id 251.
    for (int i = 0; i < 250; ++i) table.MoveNext();
    table.Edit();
    table.FieldNamed("name").SetValue(std::string("edited"));
    EXPECT_LE(Cost([&] { table.Post(); }), 64);
    EXPECT_EQ(Id(), 251);
    EXPECT_EQ(table.FieldNamed("name").TextValue(), "edited");
}

}  // namespace
}  // namespace kestrow
