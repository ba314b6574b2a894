// Tables move along their key order with seeks on MariaDB too, and the server's plan for every
// seek the moves make runs along the key's index, not over the whole table.
#include <gtest/gtest.h>

#include "mariadb_fixture.h"
#include "sources/engine/keyset_navigator.h"

namespace kestrow {
namespace {

using testing::MariaDbExecAsRoot;

class MariaDbKeysetTest : public testing::MariaDbTest {
  protected:
    static void SetUpTestSuite() {
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS keyset_pair;"
            "CREATE TABLE keyset_pair(a INT NOT NULL, b VARCHAR(20) NOT NULL, note TEXT,"
            " PRIMARY KEY (a, b));"
            "INSERT INTO keyset_pair SELECT seq DIV 10, CONCAT('b', seq MOD 10), REPEAT('n', 50)"
            " FROM seq_1_to_30000;"
            "ANALYZE TABLE keyset_pair;");
    }
};

struct TSeek {
    std::string sql;
    TBoundValues params;
};

// The EXPLAIN row of a statement: access type and key.
std::pair<std::string, std::string> Plan(TConnection& connection, const TSeek& seek) {
    std::unique_ptr<TResultCursor> plan = connection.OpenCursor("EXPLAIN " + seek.sql, seek.params);
    EXPECT_TRUE(plan->Next());
    std::string type, key;
    for (std::size_t i = 0; i < plan->Columns().size(); ++i) {
        TFieldData data;
        const bool has = plan->Read(static_cast<int>(i), data);
        if (plan->Columns()[i].name == "type" && has) type = data.bytes;
        if (plan->Columns()[i].name == "key" && has) key = data.bytes;
    }
    return {type, key};
}

TEST_F(MariaDbKeysetTest, EverySeekRunsAlongTheKeyIndex) {
    TConnection& connection = Connection();
    TKeysetQuery query;
    query.columns = "*";
    query.from = connection.QuoteTableName("keyset_pair");
    query.parts = {{0, "`a`", false}, {1, "`b`", false}};
    std::vector<TSeek> seeks;
    TKeysetNavigator navigator(
        query, connection,
        [&](const std::string& sql, const TBoundValues& params) {
            seeks.push_back({sql, params});
            return connection.OpenCursor(sql, params);
        },
        connection.OpenCursor(TKeysetNavigator::OrderedSql(query), {}));
    ASSERT_TRUE(navigator.First());
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(navigator.Next());
    const std::string mark = navigator.Mark();
    ASSERT_TRUE(navigator.Last());
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(navigator.Prior());
    ASSERT_TRUE(navigator.First());
    ASSERT_TRUE(navigator.GotoMark(mark));
    TFieldData a;
    navigator.Read(0, a);
    EXPECT_EQ(a.integer, 500);
    ASSERT_TRUE(navigator.MoveToPlace(0.5));

    std::size_t checked = 0;
    for (const TSeek& seek : seeks) {
        // Seeks compare the key; the others read one end of the index (LIMIT 1).
        if (seek.sql.find(" WHERE ") == std::string::npos ||
            seek.sql.find_first_of("<>") == std::string::npos) {
            continue;
        }
        SCOPED_TRACE(seek.sql);
        const auto [type, key] = Plan(connection, seek);
        EXPECT_TRUE(type == "range" || type == "ref" || type == "eq_ref" || type == "const")
            << type;
        EXPECT_EQ(key, "PRIMARY");
        ++checked;
    }
    EXPECT_GE(checked, 3u);
}

}  // namespace
}  // namespace kestrow
