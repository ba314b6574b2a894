// Tables move along their key order with seeks: what a move costs the engine does not grow with the
// position, and orders with composite keys, NULLs and ties read the same both ways.
#include <gtest/gtest.h>

#include "dataset_probe.h"
#include "generate/errors.h"
#include "generate/generate_run.h"
#include "generate/test_support.h"
#include "sources/engine/table.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::SqliteFixture;

// Three tables: big holds ids 1 to 20000 with names 'n1' and on. In odd, grp is NULL when i % 5 is
// 0 and i % 3 otherwise, and tag is NULL when i % 7 is 0, so i = 35 has both NULL. In pair, k1
// takes 30 values with 30 rows each, and WITHOUT ROWID leaves (k1, k2) as the only key.
const char* kKeysetSchema =
    "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
    " INSERT INTO big SELECT i, 'n' || i FROM n;"
    // An order with NULLs and ties in both fields, on a table keyed by text.
    "CREATE TABLE odd(code TEXT PRIMARY KEY, grp INTEGER, tag TEXT);"
    "CREATE INDEX by_grp_tag ON odd(grp, tag);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)"
    " INSERT INTO odd SELECT 'c' || i, CASE WHEN i % 5 = 0 THEN NULL ELSE i % 3 END,"
    " CASE WHEN i % 7 = 0 THEN NULL ELSE 't' || (i % 4) END FROM n;"
    "CREATE TABLE pair(k1 TEXT, k2 INTEGER, v TEXT, PRIMARY KEY (k1, k2)) WITHOUT ROWID;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 900)"
    " INSERT INTO pair SELECT 'k' || (i % 30), i, 'v' || i FROM n;";

// Each test gets its own SQLite database built from kKeysetSchema, and one table bound to it.
class KeysetTest : public ::testing::Test {
  protected:
    // The name and the order are set before Open; the empty default sets no index field names.
    void OpenTable(const std::string& name, const std::string& order = "") {
        table.SetTableName(name);
        table.SetIndexFieldNames(order);
        table.Open();
    }
    // The current record as one text of all its fields.
    std::string Row() const { return testing::RowText(table); }
    template <typename Move>
    std::int64_t Cost(Move move) {
        // The bounds below read this count as the engine's work for the move, whatever the
        // cursor's position.
        return testing::RowsSteppedBy(table, move);
    }
    // Parses the text of the id field, so it only works on tables with an id column, such as big.
    std::int64_t Id() const { return std::stoll(table.FieldNamed("id").TextValue()); }
    // Steps forward from wherever the cursor is. From big's first row, MoveBy(n) lands on id n +
    // 1.
    void MoveBy(int count) {
        for (int i = 0; i < count; ++i) table.MoveNext();
    }

    // Members are built in declaration order, so the database exists before the table uses it and
    // outlives it.
    SqliteFixture db{kKeysetSchema};
    TTable table{"tbTable", db.Database()};
};

TEST_F(KeysetTest, BackwardMovesAndBookmarksCostAPageWhereverTheyAre) {
    OpenTable("big");
    // Both positions get the same bounds, which shows the cost does not grow with the position.
    for (const int position : {1000, 15000}) {
        table.MoveFirst();
        MoveBy(position);  // a long walk forward keeps nothing behind
        const TMark far = table.MarkRecord();
        const std::string farRow = Row();
        std::int64_t backCost = Cost([&] {
            for (int i = 0; i < 40; ++i) table.MovePrior();
        });
        EXPECT_LE(backCost, 300) << "at " << position;
        // For example, 1001 - 40 = 961 at position 1000.
        EXPECT_EQ(Id(), position + 1 - 40);
        table.MoveFirst();
        EXPECT_LE(Cost([&] { table.ReturnToMark(far); }), 64) << "at " << position;
        EXPECT_EQ(Row(), farRow);
        // One request reads a block back; paging back and forth over it asks nothing more.
        for (int i = 0; i < 30; ++i) table.MovePrior();
        EXPECT_EQ(Cost([&] {
                      for (int i = 0; i < 30; ++i) table.MoveNext();
                      for (int i = 0; i < 60; ++i) table.MovePrior();
                      for (int i = 0; i < 60; ++i) table.MoveNext();
                  }),
                  0);
        EXPECT_EQ(Row(), farRow);
    }
    // A jump to the end is bounded like a block read; 1000 steps back cost about one row each,
    // plus slack.
    EXPECT_LE(Cost([&] { table.MoveLast(); }), 256);
    EXPECT_EQ(Id(), 20000);
    EXPECT_LE(Cost([&] {
                  for (int i = 0; i < 1000; ++i) table.MovePrior();
              }),
              1100);
    EXPECT_EQ(Id(), 19000);
}

struct OrderCase {
    // order holds index field names split by ';'; empty means the table's key.
    std::string table;
    std::string order;
};

// gtest uses this to name each case in its output.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.table << " by " << (c.order.empty() ? "key" : c.order);
}

class KeysetOrderTest : public KeysetTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(KeysetOrderTest, ReadsTheSameRowsBothWaysAndFindsEveryBookmark) {
    OpenTable(GetParam().table, GetParam().order);
    std::vector<std::string> forward;
    std::vector<TMark> marks;
    for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
        forward.push_back(Row());
        marks.push_back(table.MarkRecord());
    }
    std::vector<std::string> backward;
    // The sizes only match if AtEnd and AtStart turn true only past the last and first rows.
    for (table.MoveLast(); !table.AtStart(); table.MovePrior()) backward.push_back(Row());
    ASSERT_EQ(backward.size(), forward.size());
    EXPECT_TRUE(std::equal(forward.begin(), forward.end(), backward.rbegin()));
    // Bookmarks found again from far away, each on its own row.
    for (std::size_t i = 0; i < marks.size(); i += 37) {
        table.MoveLast();
        table.ReturnToMark(marks[i]);
        ASSERT_EQ(Row(), forward[i]) << i;
        if (i > 0) {
            table.MovePrior();
            EXPECT_EQ(Row(), forward[i - 1]) << i;
        }
    }
}

// The odd orders give ties and NULLs in one or two fields, or use the text key. The pair orders
// use the composite key, or k1 alone with 30 ties per value.
INSTANTIATE_TEST_SUITE_P(Orders, KeysetOrderTest,
                         ::testing::Values(OrderCase{"odd", "grp;tag"}, OrderCase{"odd", "grp"},
                                           OrderCase{"odd", ""}, OrderCase{"pair", ""},
                                           OrderCase{"pair", "k1"}));

TEST_F(KeysetTest, ABookmarkOfADeletedRowIsNotFoundAndTheCursorStays) {
    OpenTable("big");
    // This lands on id 501, which is then deleted while the cursor sits on the last row.
    MoveBy(500);
    const TMark gone = table.MarkRecord();
    table.MoveLast();
    db.Exec("DELETE FROM big WHERE id = 501");
    EXPECT_THROW(table.ReturnToMark(gone), EDatabaseError);
    EXPECT_EQ(Id(), 20000);
}

TEST_F(KeysetTest, ChangesByAnotherConnectionShowWhereTheEngineIsAskedAgain) {
    // With 2999 gone, 2999 steps from id 1 pass 2998 and then 3000, so the mark lands on 3001.
    db.Exec("DELETE FROM big WHERE id = 2999");
    OpenTable("big");
    MoveBy(2999);
    const TMark here = table.MarkRecord();  // id 3001
    table.MoveLast();
    // Rows next to it come and go while nothing around it is kept.
    db.Exec("DELETE FROM big WHERE id = 3000; INSERT INTO big VALUES (2999, 'between');"
            "DELETE FROM big WHERE id = 3002;");
    // The reinserted 2999 and the gaps at 3000 and 3002 show that the rows around the mark are
    // read afresh.
    table.ReturnToMark(here);
    table.MovePrior();
    EXPECT_EQ(table.FieldNamed("name").TextValue(), "between");
    table.MovePrior();
    EXPECT_EQ(Id(), 2998);
    table.ReturnToMark(here);
    table.MoveNext();
    EXPECT_EQ(Id(), 3003);
}

TEST_F(KeysetTest, APostedRowIsFoundAgainBySeekWhereTheOrderPutsIt) {
    OpenTable("odd", "grp;tag");
    // Next and then Prior return to the same row, so code is the row being edited.
    MoveBy(400);
    const std::string code = table.FieldNamed("code").TextValue();
    table.MoveNext();
    table.MovePrior();
    table.Edit();
    // -5 sorts below every other grp value. SQLite puts NULLs first in ascending order, so only
    // NULL-group rows can come before it.
    table.FieldNamed("grp").SetValue(std::int64_t{-5});
    std::int64_t cost = Cost([&] { table.Post(); });
    EXPECT_LE(cost, 64);
    EXPECT_EQ(table.FieldNamed("code").TextValue(), code);
    // It now comes first among the non-NULL groups; what is before it is read from the engine.
    table.MovePrior();
    EXPECT_TRUE(table.AtStart() || table.FieldNamed("grp").ValueIsNull());

    table.Close();
    OpenTable("big");
    // No id is given; SQLite gives the INTEGER PRIMARY KEY the highest id plus one.
    table.Insert();
    table.FieldNamed("name").SetValue(std::string("new"));
    cost = Cost([&] { table.Post(); });
    EXPECT_LE(cost, 64);
    EXPECT_EQ(Id(), 20001);  // the engine gave the key
    table.MovePrior();
    EXPECT_EQ(Id(), 20000);
}

TEST_F(KeysetTest, TheRunFromTheCurrentRecordReturnsToItWithOneSeek) {
    OpenTable("big");
    // The cursor is at id 15001, so the run writes ids 15001 to 20000, which is 5000 rows.
    MoveBy(15000);
    const std::string here = Row();
    testing::TempDir dir;
    TGenerateRequest request;
    request.tableName = "copy";
    request.fileName = dir.File("out.sql");
    request.fields = {{"id", true}, {"name", true}};
    request.origin = TOrigin::CurrentRecord;
    TGenerateHost host;
    std::int64_t written = 0;
    const std::int64_t cost = Cost([&] { written = RunGeneration(table, request, host); });
    EXPECT_EQ(written, 5000);
    // The rows written, the block that holds the last one, and one seek back.
    EXPECT_LE(cost, 5000 + 256 + 64);
    EXPECT_EQ(Row(), here);
}

TEST_F(KeysetTest, PlacesComeFromRecordNumbersOrTheKeyRange) {
    OpenTable("big");
    ASSERT_TRUE(table.Place());
    EXPECT_EQ(table.Place()->fraction, 0);
    // Half of 20000 rows is about id 10000, within 2.
    table.MoveToPlace(0.5);
    EXPECT_NEAR(static_cast<double>(Id()), 10000, 2);
    ASSERT_TRUE(table.Place());
    EXPECT_NEAR(table.Place()->fraction, 0.5, 0.001);
    // Only the midpoint is checked as not exact. The ends give 0 and 1, and one row back from the
    // last differs from 1 by 1/20000.
    EXPECT_FALSE(table.Place()->exact);
    table.MoveLast();
    EXPECT_EQ(table.Place()->fraction, 1);
    table.MovePrior();
    EXPECT_NEAR(table.Place()->fraction, 1, 0.001);
}

}  // namespace
}  // namespace kestrow
