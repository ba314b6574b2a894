// The client dataset against kestrow-appserver on a PostgreSQL provider (the test server of the
// ctest fixture): the fields and values the engine's own table gives, changes applied with one
// refused, and write-through.
#include <gtest/gtest.h>

#include "remote_data_fixture.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::testing {
namespace {

// One program id names both the class registered for the client and the server's class section, so
// the provider is reached as "Kestrow.PgData/Typed".
constexpr const char* kProgId = "Kestrow.PgData";
constexpr const char* kClsid = "00000000-0000-4000-8000-0000000000db";

class RemotePgDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const TPgTestServer pg = PgTestServer();
        // The table is dropped and rebuilt on every SetUp, so no test sees another's writes. It is
        // then handed to the test user, the role the provider's connection uses. Row 1 holds
        // values, row 2 nulls and row 3 edge values. The bigint 2^53+1 cannot be held exactly by a
        // double, so it shows whether integers stay exact.
        PgExecAsSuperuser(
            "DROP TABLE IF EXISTS remote_typed;"
            "CREATE TABLE remote_typed (id integer PRIMARY KEY, small smallint, big bigint,"
            " name varchar(20), ratio double precision, price numeric(10,2), paid boolean,"
            " born date, alarm time, stamp timestamp, note text, data bytea);"
            "INSERT INTO remote_typed VALUES"
            " (1, -7, 9007199254740993, 'Ann', 0.1, 12.34, true, '2024-02-29', '13:45:10.25',"
            "  '2024-02-29 13:45:10.25', 'a note', '\\x00ff41'),"
            " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            " (3, 32767, -1, '', -1e300, -0.01, false, '1899-12-29', '00:00', '1900-01-01 00:00',"
            "  '', '');"
            "ALTER TABLE remote_typed OWNER TO " +
            pg.user + ";");
        // This replaces the folder's default SQLite alias file with the alias text for the
        // PostgreSQL test server.
        WriteBytes(folder_.File("aliases.conf"), PgTestAliasText(pg));
        folder_.Register(kProgId, kClsid);
        // LOGIN=none lets the client connect with no user. The single provider "Typed" serves
        // remote_typed with UPDATE MODE=changed.
        const std::string config = folder_.WriteConfig(
            "server.conf", std::string("[class ") + kProgId + "]\nCLSID=" + kClsid +
                               "\nLOGIN=none\n\n[provider " + kProgId +
                               "/Typed]\nALIAS=PG\nTABLE=remote_typed\nUPDATE MODE=changed\n");
        // The database password reaches the provider's connection the way libpq takes it.
        server_ = folder_.Start(config, {"--listen", "127.0.0.1:0"}, folder_.RuntimeHome(),
                                {"PGPASSWORD=" + pg.password});

        // A direct engine connection to the same database, used to compare its TTable against the
        // client.
        engine_ = std::make_unique<TPgTestDatabase>(pg);
    }

    std::unique_ptr<TDataClient> OpenClient() {
        // The port is the one the server actually bound, since it listens on port 0.
        auto client = std::make_unique<TDataClient>(folder_, server_->Port(), kProgId, "Typed");
        client->cd.Open();
        return client;
    }

    // Reads a committed value as the superuser, bypassing both the client and the appserver.
    static std::string Stored(const std::string& field, int id) {
        return PgExecAsSuperuser("SELECT " + field +
                                 " FROM remote_typed WHERE id = " + std::to_string(id));
    }

    TRemoteFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::unique_ptr<TPgTestDatabase> engine_;
};

TEST_F(RemotePgDataTest, OpensWithTheFieldsAndValuesTheEngineGives) {
    TTable table("Engine", engine_->Database());
    table.SetTableName("remote_typed");
    table.SetIndexFieldNames("id");
    table.Open();
    const auto client = OpenClient();

    // Each field is compared by name, type name and size, in order.
    EXPECT_EQ(FieldsOf(client->cd), FieldsOf(table));
    const auto rows = RowsOf(client->cd);
    EXPECT_EQ(rows, RowsOf(table));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], "9007199254740993");
    EXPECT_EQ(rows[0][3], "[Ann]");
    // The bytea value is three bytes with an embedded NUL, so its length is given explicitly. The
    // literal is split because "\xffA" would be read as one hex escape.
    EXPECT_EQ(rows[0][11], std::string("[") +
                               std::string("\0\xff"
                                           "A",
                                           3) +
                               "]");
    EXPECT_EQ(rows[1][1], "NULL");
    EXPECT_EQ(rows[1][11], "NULL");
}

TEST_F(RemotePgDataTest, ThreeChangedRowsOneRefusedGivesOneReportAndTwoApplied) {
    const auto client = OpenClient();
    // This changes row 2 after the client fetched it, so the stored row no longer matches the
    // client's original.
    PgExecAsSuperuser("UPDATE remote_typed SET name = 'Zed' WHERE id = 2");
    client->Set(1, "name", std::string("Anna"));
    client->Set(2, "name", std::string("Bo"));
    client->Set(3, "big", std::int64_t{42});
    ASSERT_EQ(client->cd.ChangeCount(), 3);

    // One row is refused and reported through OnReconcileError; the other two changes are still
    // applied.
    EXPECT_EQ(client->cd.ApplyUpdates(-1), 1);
    EXPECT_EQ(client->reports,
              (std::vector<std::string>{"Record not found or changed by another user | Modify of a "
                                        "row of remote_typed (id=2)"}));
    EXPECT_EQ(Stored("name", 1), "Anna");
    EXPECT_EQ(Stored("big", 3), "42");
    EXPECT_EQ(Stored("name", 2), "Zed");
    // The refused change stays in the log.
    EXPECT_EQ(client->cd.ChangeCount(), 1);
}

TEST_F(RemotePgDataTest, WriteThroughAcceptedAndRefused) {
    const auto client = OpenClient();
    // With AutoPost on, each Post goes straight to the server, and a refusal is raised rather than
    // reported.
    client->cd.SetAutoPost(true);
    client->Set(1, "name", std::string("Auto"));
    EXPECT_EQ(Stored("name", 1), "Auto");

    // This changes row 3 underneath the client so that the next post of that row is refused.
    PgExecAsSuperuser("UPDATE remote_typed SET name = 'Other' WHERE id = 3");
    EXPECT_EQ(
        client->RefusedPost(3, "name", std::string("Mine")),
        "Record not found or changed by another user | Modify of a row of remote_typed (id=3)");
    EXPECT_EQ(Stored("name", 3), "Other");
    // Cancelling the refused edit leaves nothing in the log.
    EXPECT_EQ(client->cd.ChangeCount(), 0);
}

}  // namespace
}  // namespace kestrow::testing
