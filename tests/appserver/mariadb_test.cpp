// kestrow-appserver on the MariaDB test server: records as the engine reads them, changes applied
// in one transaction where a refused change leaves the others intact, and two editors of one row
// where the second, refused, reads the row again and applies its change on top of the first.
#include <gtest/gtest.h>

#include <tuple>

#include "delta_builder.h"
#include "records_client.h"
#include "server_fixture.h"
#include "sources/engine/database.h"
#include "sources/engine/mariadb/mariadb_test_server.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::testing {
namespace {

class MariaDbServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MariaDbExecAsRoot(
            "DROP TABLE IF EXISTS appserver_people;"
            "CREATE TABLE appserver_people (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL UNIQUE,"
            " qty INT, price DECIMAL(10,2), ratio DOUBLE, paid BOOLEAN, born DATE,"
            " stamp DATETIME(6), note TEXT, data BLOB);"
            "INSERT INTO appserver_people VALUES"
            " (1, 'Ann', 5, 12.34, 0.5, TRUE, '2024-02-29', '2024-02-29 13:45:10.25', 'a note',"
            " X'00ff'),"
            " (2, 'Bob', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            " (3, 'Cy', 7, -0.01, 1e300, FALSE, '1899-12-29', '1900-01-01 00:00', '', '');");
        std::string alias = "[MDB]\n";
        for (const auto& [key, value] : MariaDbTestAlias(server_).params)
            alias += key + "=" + value + "\n";
        const std::string aliases = folder_.Write("aliases.conf", alias);
        // The provider's connection logs in without a login: the password comes from the
        // user's option file.
        folder_.Write(".my.cnf", "[client]\npassword=" + server_.password + "\n");
        folder_.extraEnvironment.push_back("HOME=" + folder_.Dir().Path().string());
        server_process_ = folder_.Start(
            ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                "[provider Kestrow.Orders/People]\nALIAS=MDB\nTABLE=appserver_people\n",
            {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        stream_ = Connect();
    }

    std::unique_ptr<TBrokerStream> Connect() const {
        auto stream =
            std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_process_->Port()));
        EXPECT_TRUE(stream->Create("Kestrow.Orders").has_created());
        return stream;
    }

    static v1::ApplyUpdatesReply Apply(TBrokerStream& stream, const v1::Delta& delta) {
        v1::ClientMessage message;
        message.mutable_apply_updates()->set_provider("People");
        *message.mutable_apply_updates()->mutable_delta() = delta;
        message.mutable_apply_updates()->set_max_errors(-1);
        const v1::ServerMessage reply = stream.Call(message);
        EXPECT_TRUE(reply.has_apply_reply()) << reply.DebugString();
        return reply.apply_reply();
    }

    static std::string People() {
        return MariaDbExecAsRoot(
            "SELECT GROUP_CONCAT(CONCAT_WS(':', id, name, COALESCE(qty, 'null'),"
            " COALESCE(note, 'null')) ORDER BY id SEPARATOR ' ') FROM appserver_people");
    }

    std::vector<std::vector<std::string>> EngineTable() {
        TSession session({MariaDbTestAlias(server_)});
        TDatabase database(session);
        UseMariaDbTestLogin(database, server_);
        TTable table("T", database);
        table.SetTableName("appserver_people");
        table.SetIndexFieldNames("id");
        table.Open();
        return EngineRows(table);
    }

    TMariaDbTestServer server_ = MariaDbTestServer();
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_process_;
    std::unique_ptr<TBrokerStream> stream_;
};

TEST_F(MariaDbServerTest, RecordsAreTheEngineDatasets) {
    const TFetched fetched = Fetch(*stream_, "People");
    ASSERT_EQ(fetched.error.code(), v1::ERROR_UNSPECIFIED) << fetched.error.message();
    ASSERT_EQ(fetched.header.fields_size(), 10);
    EXPECT_TRUE(fetched.header.fields(0).key());
    EXPECT_EQ(StreamRows(fetched), EngineTable());
}

// Asked for an order, MariaDB reads numbers in it (NULL first, as the client orders them); texts,
// whose collations ignore trailing blanks, decimals and booleans come in the table's order, for the
// client to order.
TEST_F(MariaDbServerTest, AnOrderOnNumbersIsReadByTheEngine) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"qty", true, "2 1 3"},    {"ratio;qty", true, "2 1 3"}, {"name", false, "1 2 3"},
        {"price", false, "1 2 3"}, {"paid", false, "1 2 3"},
    };
    for (const auto& [order, ordered, ids] : cases) {
        const TFetched fetched = Fetch(*stream_, "People", -1, 0, 0, order);
        ASSERT_EQ(fetched.error.code(), v1::ERROR_UNSPECIFIED) << fetched.error.message();
        EXPECT_EQ(fetched.header.ordered(), ordered) << order;
        std::string seen;
        for (const auto& row : StreamRows(fetched)) seen += (seen.empty() ? "" : " ") + row[0];
        EXPECT_EQ(seen, ids) << order;
    }
}

TEST_F(MariaDbServerTest, RefusedChangeLeavesTheOthersOfTheCall) {
    TDeltaBuilder delta;
    delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(6)})
        .Insert({Int(4), Text("Cy"), Null()})  // the name is taken: the server refuses the row
        .Delete({Int(2), Text("Bob"), Null()});
    const v1::ApplyUpdatesReply reply = Apply(*stream_, delta.Delta());
    ASSERT_EQ(reply.error_count(), 1) << reply.DebugString();
    EXPECT_EQ(reply.errors(0).columns(0).integer(), 1);
    EXPECT_NE(reply.errors(0).columns(2).text().find("Duplicate entry 'Cy'"), std::string::npos)
        << reply.errors(0).columns(2).text();
    EXPECT_FALSE(reply.rolled_back());
    EXPECT_EQ(People(), "1:Ann:6:a note 3:Cy:7:");
}

// Two clients read the same row and change different fields of it. The second one's change is
// refused, since the row is no longer as it read it; it reads the row again and applies its
// change on what it finds: both changes stay.
TEST_F(MariaDbServerTest, TwoEditorsOfOneRowLoseNothing) {
    const std::unique_ptr<TBrokerStream> second = Connect();
    const std::vector<std::string> fields{"id", "qty", "note"};
    const std::vector<v1::FieldValue> read{Int(1), Int(5), Text("a note")};

    const std::vector<v1::FieldValue> firstEdit{Int(1), Int(6), Text("a note")};
    const v1::ApplyUpdatesReply first =
        Apply(*stream_, TDeltaBuilder(fields).Modify(read, firstEdit).Delta());
    ASSERT_EQ(first.error_count(), 0) << first.DebugString();

    const std::vector<v1::FieldValue> secondEdit{Int(1), Int(5), Text("theirs")};
    const v1::ApplyUpdatesReply stale =
        Apply(*second, TDeltaBuilder(fields).Modify(read, secondEdit).Delta());
    ASSERT_EQ(stale.error_count(), 1) << stale.DebugString();
    EXPECT_EQ(stale.errors(0).columns(2).text(), "Record not found or changed by another user");
    EXPECT_EQ(stale.errors(0).columns(3).text(), "Modify of a row of appserver_people (id=1)");
    EXPECT_EQ(People(), "1:Ann:6:a note 2:Bob:null:null 3:Cy:7:");

    // Reconciled: the row as it is now, with the second editor's change on it.
    const TFetched again = Fetch(*second, "People");
    ASSERT_EQ(again.error.code(), v1::ERROR_UNSPECIFIED) << again.error.message();
    const std::vector<std::string> now = StreamRows(again).at(0);
    ASSERT_EQ(now.at(2), "6");
    ASSERT_EQ(now.at(8), "a note");
    const v1::ApplyUpdatesReply reconciled = Apply(
        *second,
        TDeltaBuilder(fields).Modify(firstEdit, {Int(1), Int(6), Text("theirs")}).Delta());
    ASSERT_EQ(reconciled.error_count(), 0) << reconciled.DebugString();
    EXPECT_EQ(People(), "1:Ann:6:theirs 2:Bob:null:null 3:Cy:7:");
}

}  // namespace
}  // namespace kestrow::testing
