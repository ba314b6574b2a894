// The client dataset against kestrow-appserver on a SQLite provider: the fields and values the
// engine's own table gives, changes applied with one refused, write-through, and nothing lost when
// the server dies during an apply or two clients edit the same row.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "appserver/sqlite_write_lock.h"
#include "remote_data_fixture.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDataProgId = "Kestrow.Data";
constexpr const char* kDataClsid = "00000000-0000-4000-8000-0000000000da";

// A table with the common types, a row of values, a row of nulls and a row of edge values.
constexpr const char* kTypedTable =
    "CREATE TABLE typed (id INTEGER PRIMARY KEY, small SMALLINT, name VARCHAR(20), ratio FLOAT,"
    " price NUMERIC(10,2), cash MONEY, paid BOOLEAN, born DATE, alarm TIME, stamp DATETIME,"
    " note TEXT, data BLOB);"
    "INSERT INTO typed VALUES"
    " (1, -7, 'Ann', 0.1, 12.34, 5.25, 1, '2024-02-29', '13:45:10.250', '2024-02-29 13:45:10.250',"
    "  'a note', x'00ff41'),"
    " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    " (3, 32767, '', -1e300, -0.01, 0, 0, '1899-12-29', '00:00:00', '1900-01-01 00:00:00', '',"
    "  x'');";

class RemoteDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(folder_.File("aliases.conf"),
                   "[DEMO]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        folder_.Register(kDataProgId, kDataClsid);
        config_ = folder_.WriteConfig(
            "server.conf", std::string("[class ") + kDataProgId + "]\nCLSID=" + kDataClsid +
                               "\nLOGIN=none\n\n[provider " + kDataProgId +
                               "/Typed]\nALIAS=DEMO\nTABLE=typed\nUPDATE MODE=changed\n"
                               "\n[provider " +
                               kDataProgId + "/Plain]\nALIAS=DEMO\nTABLE=typed\n");
        server_ = folder_.Start(config_, {"--listen", "127.0.0.1:0"}, folder_.RuntimeHome());
        port_ = server_->Port();
    }

    std::unique_ptr<TDataClient> Client(const char* provider = "Typed") {
        return std::make_unique<TDataClient>(folder_, port_, kDataProgId, provider);
    }

    // One value of the table as SQLite has it now.
    std::string Stored(const std::string& field, int id) const {
        return db_.Scalar("SELECT " + field + " FROM typed WHERE id = " + std::to_string(id));
    }

    SqliteFixture db_{kTypedTable};
    TRemoteFolder folder_;
    std::string config_;
    std::unique_ptr<TAppServerProcess> server_;
    int port_ = 0;
};

TEST_F(RemoteDataTest, OpensWithTheFieldsAndValuesTheEngineGives) {
    TTable table("Engine", db_.Database());
    table.SetTableName("typed");
    table.SetIndexFieldNames("id");
    table.Open();
    const auto client = Client();
    client->cd.Open();

    EXPECT_EQ(FieldsOf(client->cd), FieldsOf(table));
    const auto rows = RowsOf(client->cd);
    EXPECT_EQ(rows, RowsOf(table));
    // The comparison is over real values, nulls among them.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], "[Ann]");
    EXPECT_EQ(rows[0][11], std::string("[") +
                               std::string("\0\xff"
                                           "A",
                                           3) +
                               "]");
    EXPECT_EQ(rows[1], std::vector<std::string>({"2", "NULL", "NULL", "NULL", "NULL", "NULL",
                                                 "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}));
    EXPECT_EQ(rows[2][3], "-1.0000000000000001e+300");
}

// The provider's key comes with its fields (here its table's primary key) and goes with them.
TEST_F(RemoteDataTest, TheProvidersKeyComesWithItsFields) {
    const auto client = Client();
    EXPECT_TRUE(client->cd.KeyFieldNames().empty());
    client->cd.Open();
    EXPECT_EQ(client->cd.KeyFieldNames(), std::vector<std::string>{"id"});
    client->cd.Close();
    EXPECT_TRUE(client->cd.KeyFieldNames().empty());
}

TEST_F(RemoteDataTest, ThreeChangedRowsOneRefusedGivesOneReportAndTwoApplied) {
    const auto client = Client();
    client->cd.Open();
    // Another user changes the second row underneath.
    db_.Exec("UPDATE typed SET name = 'Zed' WHERE id = 2");
    client->Set(1, "name", std::string("Anna"));
    client->Set(2, "name", std::string("Bo"));
    client->Set(3, "note", std::string("changed"));
    ASSERT_EQ(client->cd.ChangeCount(), 3);

    EXPECT_EQ(client->cd.ApplyUpdates(-1), 1);
    EXPECT_EQ(client->reports,
              (std::vector<std::string>{"Record not found or changed by another user | Modify of a "
                                        "row of typed (id=2)"}));
    EXPECT_EQ(Stored("name", 1), "Anna");
    EXPECT_EQ(Stored("note", 3), "changed");
    EXPECT_EQ(Stored("name", 2), "Zed");
    EXPECT_EQ(client->cd.ChangeCount(), 1) << "the refused change stays in the log";
}

TEST_F(RemoteDataTest, WriteThroughSendsEveryPostAndRaisesARefusal) {
    const auto client = Client();
    client->cd.Open();
    client->cd.SetAutoPost(true);
    client->Set(1, "name", std::string("Auto"));
    EXPECT_EQ(Stored("name", 1), "Auto");
    EXPECT_EQ(client->cd.ChangeCount(), 0);

    db_.Exec("UPDATE typed SET name = 'Other' WHERE id = 3");
    EXPECT_EQ(client->RefusedPost(3, "name", std::string("Mine")),
              "Record not found or changed by another user | Modify of a row of typed (id=3)");
    EXPECT_EQ(Stored("name", 3), "Other");

    ASSERT_TRUE(client->MoveTo(2));
    client->cd.Delete();
    EXPECT_EQ(db_.Scalar("SELECT group_concat(id) FROM typed"), "1,3");
    EXPECT_TRUE(client->reports.empty());
}

// The server dies just before an apply, or while the apply waits for the database; either way the
// error is raised and the log stays exactly as it was, and after reconnecting to a new server the
// same changes land.
TEST_F(RemoteDataTest, ATransportFailureDuringAnApplyKeepsTheLogForTheNextApply) {
    const auto client = Client();
    client->cd.Open();
    for (const bool inFlight : {false, true}) {
        SCOPED_TRACE(inFlight ? "killed during the apply" : "killed before the apply");
        const std::string name = inFlight ? "InFlight" : "Before";
        client->Set(1, "name", name);
        client->Set(3, "small", std::int64_t{inFlight ? 11 : 10});
        client->Set(2, "note", name);
        const auto before = RowsOf(client->cd);
        const int pending = client->cd.ChangeCount();
        ASSERT_EQ(pending, 3);

        std::string error;
        if (inFlight) {
            // Another connection holds the write lock: the server's apply waits for it.
            TSqliteWriteLock lock(db_.Path());
            auto apply = std::async(std::launch::async, [&client] {
                return ErrorOf([&client] { client->cd.ApplyUpdates(-1); });
            });
            std::this_thread::sleep_for(500ms);
            server_->Kill();
            error = apply.get();
        } else {
            server_->Kill();
            error = ErrorOf([&client] { client->cd.ApplyUpdates(-1); });
        }
        // The transport's failure, naming the server, not any answer of it.
        EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port_)), std::string::npos) << error;
        EXPECT_EQ(client->cd.ChangeCount(), pending);
        EXPECT_EQ(RowsOf(client->cd), before);
        EXPECT_NE(Stored("name", 1), name);

        // A new server on the same address; the connection is made again.
        server_ = folder_.Start(config_, {"--listen", "127.0.0.1:" + std::to_string(port_)},
                                folder_.RuntimeHome());
        client->Reconnect(port_);
        EXPECT_EQ(client->cd.ApplyUpdates(-1), 0);
        EXPECT_TRUE(client->reports.empty());
        EXPECT_EQ(client->cd.ChangeCount(), 0);
        EXPECT_EQ(Stored("name", 1), name);
        EXPECT_EQ(Stored("small", 3), inFlight ? "11" : "10");
        EXPECT_EQ(Stored("note", 2), name);
    }
}

// A provider configured without UPDATE MODE: another user's change to any field of a row, a text
// (a memo on SQLite) or a blob, refuses an edit of that row, whichever field the edit changes.
TEST_F(RemoteDataTest, ByDefaultNoOtherUsersChangeIsOverwrittenInSilence) {
    const auto client = Client("Plain");
    client->cd.Open();
    db_.Exec("UPDATE typed SET note = 'theirs' WHERE id = 1; UPDATE typed SET data = x'01' "
             "WHERE id = 3");
    client->Set(1, "note", std::string("mine"));
    client->Set(3, "name", std::string("Cy"));
    client->Set(2, "note", std::string("untouched row"));

    EXPECT_EQ(client->cd.ApplyUpdates(-1), 2);
    EXPECT_EQ(client->reports,
              (std::vector<std::string>{
                  "Record not found or changed by another user | Modify of a row of typed (id=1)",
                  "Record not found or changed by another user | Modify of a row of typed (id=3)"}));
    EXPECT_EQ(Stored("note", 1), "theirs");
    EXPECT_EQ(Stored("name", 3), "");
    EXPECT_EQ(Stored("hex(data)", 3), "01");
    EXPECT_EQ(Stored("note", 2), "untouched row");
    EXPECT_EQ(client->cd.ChangeCount(), 2);
}

TEST_F(RemoteDataTest, OfTwoEditorsOfOneRowTheSecondIsRefusedAndTheFirstSurvives) {
    const auto first = Client();
    const auto second = Client();
    first->cd.Open();
    second->cd.Open();
    first->Set(1, "name", std::string("First"));
    first->Set(3, "small", std::int64_t{1});
    second->Set(1, "name", std::string("Second"));
    second->Set(3, "note", std::string("second's note"));  // another field of a row: no conflict

    EXPECT_EQ(first->cd.ApplyUpdates(-1), 0);
    EXPECT_EQ(second->cd.ApplyUpdates(-1), 1);
    EXPECT_EQ(second->reports,
              (std::vector<std::string>{"Record not found or changed by another user | Modify of a "
                                        "row of typed (id=1)"}));
    EXPECT_EQ(Stored("name", 1), "First");
    EXPECT_EQ(Stored("small", 3), "1");
    EXPECT_EQ(Stored("note", 3), "second's note");
    EXPECT_EQ(second->cd.ChangeCount(), 1);
}

}  // namespace
}  // namespace kestrow::testing
