// kestrow-appserver on the PostgreSQL test server: records with the types and values the engine
// gives, and changes applied in one transaction where a refused change leaves the others intact.
#include <gtest/gtest.h>

#include <thread>

#include "applying_client.h"
#include "delta_builder.h"
#include "records_client.h"
#include "server_fixture.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::testing {
namespace {

class PgServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const TPgTestServer pg = PgTestServer();
        PgExecAsSuperuser(
            "DROP TABLE IF EXISTS appserver_people;"
            "CREATE TABLE appserver_people (id integer PRIMARY KEY, name varchar(20) NOT NULL "
            "UNIQUE,"
            " qty integer, price numeric(10,2), ratio double precision, paid boolean, born date,"
            " stamp timestamp, note text, data bytea);"
            "INSERT INTO appserver_people VALUES"
            " (1, 'Ann', 5, 12.34, 0.5, true, '2024-02-29', '2024-02-29 13:45:10.25', 'a note', "
            "'\\x00ff'),"
            " (2, 'Bob', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            " (3, 'Cy', 7, -0.01, 1e300, false, '1899-12-29', '1900-01-01 00:00', '', '');"
            "ALTER TABLE appserver_people OWNER TO " +
            pg.user +
            ";"
            "DROP TABLE IF EXISTS appserver_codes;"
            "CREATE TABLE appserver_codes (code text PRIMARY KEY, note text, doc json, f4 real);"
            "INSERT INTO appserver_codes VALUES ('a', 'note a', '{\"k\":  1}', 0.1), ('b', "
            "'note b', NULL, NULL);"
            "ALTER TABLE appserver_codes OWNER TO " +
            pg.user +
            ";"
            "CREATE OR REPLACE FUNCTION appserver_bump() RETURNS int LANGUAGE sql AS"
            " 'UPDATE appserver_codes SET note = ''bumped'' RETURNING 1';");
        const std::string aliases = folder_.Write("aliases.conf", PgTestAliasText(pg));
        // The database password reaches the provider's connection the way libpq takes it.
        folder_.extraEnvironment.push_back("PGPASSWORD=" + pg.password);
        server_ = folder_.Start(
            ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                "[provider Kestrow.Orders/People]\nALIAS=PG\nTABLE=appserver_people\n"
                "[provider Kestrow.Orders/Codes]\nALIAS=PG\nTABLE=appserver_codes\n"
                "[provider Kestrow.Orders/Bump]\nALIAS=PG\nSQL=SELECT appserver_bump() AS n\n",
            {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        stream_ = std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_->Port()));
        ASSERT_TRUE(stream_->Create("Kestrow.Orders").has_created());

        engine_ = std::make_unique<TPgTestDatabase>(pg);
    }

    v1::ApplyUpdatesReply Apply(const std::string& provider, const v1::Delta& delta) {
        const v1::ServerMessage reply = stream_->ApplyUpdates(provider, delta);
        EXPECT_TRUE(reply.has_apply_reply()) << reply.DebugString();
        return reply.apply_reply();
    }

    static std::string Codes() {
        return PgExecAsSuperuser(
            "SELECT string_agg(code || ':' || coalesce(note, 'null'), ' ' ORDER BY code) "
            "FROM appserver_codes");
    }

    std::vector<std::vector<std::string>> EngineTable() {
        TTable table("T", engine_->Database());
        table.SetTableName("appserver_people");
        table.SetIndexFieldNames("id");
        table.Open();
        return EngineRows(table);
    }

    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::unique_ptr<TBrokerStream> stream_;
    std::unique_ptr<TPgTestDatabase> engine_;
};

TEST_F(PgServerTest, RecordsAreTheEngineDatasets) {
    const TFetched fetched = Fetch(*stream_, "People");
    ASSERT_EQ(fetched.error.code(), v1::ERROR_UNSPECIFIED) << fetched.error.message();
    std::vector<std::uint32_t> types;
    for (const auto& def : fetched.header.fields()) types.push_back(def.field_type());
    // integer, varchar, numeric, double, boolean, date, timestamp, text, bytea as the engine types
    // them
    EXPECT_EQ(types, (std::vector<std::uint32_t>{3, 1, 3, 8, 6, 5, 9, 11, 16, 15}));
    EXPECT_TRUE(fetched.header.fields(0).key());
    EXPECT_EQ(StreamRows(fetched), EngineTable());
    EXPECT_EQ(StreamRows(fetched)[0][3], "123400");
}

TEST_F(PgServerTest, RefusedChangeLeavesTheOthersOfTheCall) {
    TDeltaBuilder delta;
    delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(6)})
        .Insert({Int(4), Text("Cy"), Null()})  // the name is taken: PostgreSQL fails the statement
        .Delete({Int(2), Text("Bob"), Null()});
    v1::ClientMessage message;
    message.mutable_apply_updates()->set_provider("People");
    *message.mutable_apply_updates()->mutable_delta() = delta.Delta();
    message.mutable_apply_updates()->set_max_errors(-1);
    const v1::ServerMessage reply = stream_->Call(message);
    ASSERT_TRUE(reply.has_apply_reply()) << reply.DebugString();
    ASSERT_EQ(reply.apply_reply().error_count(), 1);
    EXPECT_EQ(reply.apply_reply().errors(0).columns(0).integer(), 1);
    EXPECT_NE(reply.apply_reply().errors(0).columns(2).text().find("duplicate key"),
              std::string::npos)
        << reply.apply_reply().errors(0).columns(2).text();
    EXPECT_FALSE(reply.apply_reply().rolled_back());
    EXPECT_EQ(PgExecAsSuperuser("SELECT string_agg(id || ':' || name || ':' || coalesce(qty::text, "
                                "'null'), ' ' ORDER BY id) "
                                "FROM appserver_people"),
              "1:Ann:6 3:Cy:7");
}

// A text holding a NUL byte, which PostgreSQL cannot store and libpq would cut, refuses its
// change naming the field, and never finds, writes or deletes another row; the other changes of
// the call are applied.
TEST_F(PgServerTest, ANulByteRefusesItsChangeAlone) {
    const std::vector<std::string> fields{"code", "note", "doc", "f4"};
    const auto row = [](const std::string& code, const char* note, v1::FieldValue doc) {
        const bool a = code[0] == 'a';
        return std::vector<v1::FieldValue>{Text(code), Text(note), std::move(doc),
                                           a ? Real(0.1) : Null()};
    };
    const v1::FieldValue docA = Text("{\"k\":  1}");
    TDeltaBuilder delta(fields);
    delta.Insert(row(std::string("bad\0tail", 8), "x", Null()))
        .Delete(row(std::string("a\0anything", 10), "note a", docA))
        .Modify(row(std::string("b\0zz", 4), "note b", Null()),
                row(std::string("b\0zz", 4), "changed", Null()))
        .Modify(row("a", "note a", docA), row(std::string("a\0b", 3), "note a", docA))
        // Found by every value it was read with: the json one by its text, the real one (0.1 as
        // a double is not the real 0.1) made a real again.
        .Modify(row("a", "note a", docA), row("a", "kept", docA));
    const v1::ApplyUpdatesReply reply = Apply("Codes", delta.Delta());
    ASSERT_EQ(reply.error_count(), 4) << reply.DebugString();
    const char* contexts[] = {"Insert of a row of appserver_codes (code='bad?tail')",
                              "Delete of a row of appserver_codes (code='a?anything')",
                              "Modify of a row of appserver_codes (code='b?zz')",
                              "Modify of a row of appserver_codes (code='a')"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reply.errors(i).columns(0).integer(), i);
        EXPECT_EQ(reply.errors(i).columns(2).text(),
                  "The value for field 'code' holds a NUL byte, which a PostgreSQL text cannot "
                  "hold");
        EXPECT_EQ(reply.errors(i).columns(3).text(), contexts[i]);
    }
    EXPECT_EQ(Codes(), "a:kept b:note b");
}

// Another user changes a row directly in the database between the read and the apply: by default
// every field of the Delta is compared, texts and byteas too.
TEST_F(PgServerTest, AnotherUsersChangeIsNotOverwrittenByDefault) {
    const std::vector<std::string> fields{"id", "qty", "note", "data"};
    const std::vector<v1::FieldValue> read{Int(1), Int(5), Text("a note"),
                                           Text(std::string("\0\xff", 2))};
    std::vector<v1::FieldValue> mine = read;
    mine[1] = Int(6);
    const struct {
        const char* other;
        const char* after;  // qty, note, data
    } cases[] = {
        {"note = 'theirs'", "5|theirs|\\x00ff"},
        {"data = '\\x01'", "5|a note|\\x01"},
        {"qty = 5", "6|a note|\\x00ff"},  // nothing changed: applied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        PgExecAsSuperuser(
            "UPDATE appserver_people SET qty = 5, note = 'a note', data = '\\x00ff' WHERE id = 1;"
            "UPDATE appserver_people SET " +
            std::string(c.other) + " WHERE id = 1");
        const v1::ApplyUpdatesReply reply =
            Apply("People", TDeltaBuilder(fields).Modify(read, mine).Delta());
        const bool refused = std::string(c.after)[0] == '5';
        ASSERT_EQ(reply.error_count(), refused ? 1 : 0) << reply.DebugString();
        if (refused) {
            EXPECT_EQ(reply.errors(0).columns(2).text(),
                      "Record not found or changed by another user");
            EXPECT_EQ(reply.errors(0).columns(3).text(),
                      "Modify of a row of appserver_people (id=1)");
        }
        EXPECT_EQ(PgExecAsSuperuser("SELECT qty || '|' || note || '|' || data::text "
                                    "FROM appserver_people WHERE id = 1"),
                  c.after);
    }
}

// A statement provider whose statement calls a function that writes: the start-up check cannot
// see the write, but the read runs in a read-only transaction and changes nothing.
TEST_F(PgServerTest, AStatementProviderReadsInAReadOnlyTransaction) {
    const TFetched fetched = Fetch(*stream_, "Bump");
    EXPECT_NE(fetched.error.message().find("read-only transaction"), std::string::npos)
        << fetched.error.DebugString();
    EXPECT_EQ(Codes(), "a:note a b:note b");
}

// A client killed while its apply waits for a row that another connection has locked: once the
// lock goes, the server finds the client gone and commits nothing.
TEST_F(PgServerTest, AClientKilledDuringItsApplyGetsNothingCommitted) {
    TDeltaBuilder delta;
    delta.Insert({Int(4), Text("Dee"), Int(1)})
        .Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(6)});
    v1::ClientMessage request;
    request.mutable_apply_updates()->set_provider("People");
    *request.mutable_apply_updates()->mutable_delta() = delta.Delta();
    request.mutable_apply_updates()->set_max_errors(-1);
    const std::string requestFile = folder_.Write("request.bin", request.SerializeAsString());

    TPgConnection holder = PgConnectAsSuperuser();
    PQclear(PQexec(holder.get(), "BEGIN; SELECT 1 FROM appserver_people WHERE id = 1 FOR UPDATE"));
    {
        TApplyingClient client("127.0.0.1:" + std::to_string(server_->Port()), requestFile);
        ASSERT_TRUE(client.WaitSent());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the update waits
        client.Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    PQclear(PQexec(holder.get(), "COMMIT"));
    EXPECT_TRUE(LogSays(*server_,
                        "the client left during the apply; its 2 change(s) to People were "
                        "rolled back",
                        std::chrono::seconds(10)))
        << server_->Stderr();
    EXPECT_EQ(PgExecAsSuperuser("SELECT string_agg(id || ':' || coalesce(qty::text, 'null'), ' ' "
                                "ORDER BY id) FROM appserver_people"),
              "1:5 2:null 3:7");
}

}  // namespace
}  // namespace kestrow::testing
