// The client dataset's named applies against kestrow-appserver: an apply whose answer is lost
// stays in the log and, applied again, is not written twice; a session that broke is replaced on
// the next call. The notes table has no key constraint, so that an insert run twice would leave
// two rows.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "appserver/sqlite_write_lock.h"
#include "remote_data_fixture.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/remote/remote_errors.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotesProgId = "Kestrow.Notes";
constexpr const char* kNotesClsid = "00000000-0000-4000-8000-0000000000db";

// The server's interface, losing the answers of the next `lose` applies after the server gave
// them, as a connection that drops at that moment would.
class TLosingAppServer : public TAppServer {
  public:
    TAppServer* inner = nullptr;
    int lose = 0;
    std::vector<std::string> names;  // of every apply sent

    TVariant AS_GetProviderNames() override { return inner->AS_GetProviderNames(); }
    void AS_GetRecords(const std::string& provider, int packetRecords, TRecordsSink& sink) override {
        inner->AS_GetRecords(provider, packetRecords, sink);
    }
    void AS_ApplyUpdates(const std::string& provider, const remote::v1::Delta& delta,
                         int maxErrors, remote::v1::ApplyUpdatesReply& reply) override {
        AS_ApplyUpdatesNamed(provider, "", delta, maxErrors, reply);
    }
    void AS_ApplyUpdatesNamed(const std::string& provider, const std::string& applyId,
                              const remote::v1::Delta& delta, int maxErrors,
                              remote::v1::ApplyUpdatesReply& reply) override {
        names.push_back(applyId);
        inner->AS_ApplyUpdatesNamed(provider, applyId, delta, maxErrors, reply);
        if (lose > 0) {
            --lose;
            throw ETransportError("The connection was lost before the answer came");
        }
    }
};

class ApplyRepeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(folder_.File("aliases.conf"),
                   "[DEMO]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        folder_.Register(kNotesProgId, kNotesClsid);
        config_ = folder_.WriteConfig(
            "server.conf", std::string("[class ") + kNotesProgId + "]\nCLSID=" + kNotesClsid +
                               "\nLOGIN=none\n\n[provider " + kNotesProgId +
                               "/Notes]\nALIAS=DEMO\nTABLE=notes\nKEY=id\n");
        server_ = folder_.Start(config_, {"--listen", "127.0.0.1:0"}, folder_.RuntimeHome());
        port_ = server_->Port();
    }

    std::unique_ptr<TDataClient> Client() {
        return std::make_unique<TDataClient>(folder_, port_, kNotesProgId, "Notes");
    }

    // The dataset of `client` reaching the server through `losing`.
    static void LoseThrough(TDataClient& client, TLosingAppServer& losing) {
        client.cd.SetRemoteServer([&client, &losing]() -> TAppServer& {
            losing.inner = &client.c.rsRemote.AppServer();
            return losing;
        });
    }

    static void InsertNote(TDataClient& client, std::int64_t id, const std::string& text) {
        client.cd.Insert();
        client.cd.FieldNamed("id").SetValue(TFieldValue(id));
        client.cd.FieldNamed("text").SetValue(TFieldValue(text));
        client.cd.Post();
    }

    std::string Notes() const {
        return db_.Scalar(
            "SELECT group_concat(id || ':' || text, ' ') FROM (SELECT * FROM notes ORDER BY id, text)");
    }

    SqliteFixture db_{
        "CREATE TABLE notes (id INTEGER NOT NULL, text TEXT);"
        "INSERT INTO notes VALUES (1, 'one'), (2, 'two');"};
    TRemoteFolder folder_;
    std::string config_;
    std::unique_ptr<TAppServerProcess> server_;
    int port_ = 0;
};

// The server took the changes but the answer never came: the log keeps them under the apply's
// name, and the next apply gets the server's remembered outcome instead of a second insert.
// Changes made in between go after it, under a name of their own.
TEST_F(ApplyRepeatTest, AnApplyWhoseAnswerIsLostIsNotWrittenTwice) {
    for (const bool editedBetween : {false, true}) {
        SCOPED_TRACE(editedBetween ? "edited in between" : "applied again as it was");
        db_.Exec("DELETE FROM notes; INSERT INTO notes VALUES (1, 'one'), (2, 'two');");
        const auto client = Client();
        TLosingAppServer losing;
        LoseThrough(*client, losing);
        client->cd.Open();
        InsertNote(*client, 10, "ten");
        client->Set(1, "text", std::string("uno"));

        losing.lose = 1;
        const std::string error = ErrorOf([&] { client->cd.ApplyUpdates(-1); });
        EXPECT_NE(error.find("The changes are kept"), std::string::npos) << error;
        EXPECT_EQ(client->cd.ChangeCount(), 2);
        EXPECT_EQ(client->cd.UnsettledApplyId(), losing.names.at(0));
        EXPECT_EQ(Notes(), "1:uno 2:two 10:ten") << "the server did take them";

        if (editedBetween) {
            client->Set(10, "text", std::string("TEN"));
            client->Set(2, "text", std::string("dos"));
        }
        EXPECT_EQ(client->cd.ApplyUpdates(-1), 0);
        EXPECT_EQ(client->cd.ChangeCount(), 0);
        EXPECT_EQ(client->cd.UnsettledApplyId(), "");
        EXPECT_TRUE(client->reports.empty());
        EXPECT_EQ(Notes(), editedBetween ? "1:uno 2:dos 10:TEN" : "1:uno 2:two 10:ten");
        ASSERT_EQ(losing.names.size(), editedBetween ? 3u : 2u);
        EXPECT_EQ(losing.names[1], losing.names[0]) << "sent again under its name";
        if (editedBetween) {
            EXPECT_NE(losing.names[2], losing.names[0]);
        }
        client->cd.Close();
    }
    EXPECT_NE(server_->Stderr().find("answered with the outcome of their first apply"),
              std::string::npos)
        << server_->Stderr();
}

// The call runs out of time while the server waits for the database: whatever the server then
// did with it, applying again leaves the insert exactly once.
TEST_F(ApplyRepeatTest, AnApplyPastItsDeadlineAppliedAgainWritesOnce) {
    TTransportSettings settings = TestSettings(folder_);
    settings.callLimit = 700ms;
    TDataClient client(folder_, port_, kNotesProgId, "Notes", settings);
    client.cd.Open();
    InsertNote(client, 10, "ten");
    {
        TSqliteWriteLock lock(db_.Path());
        const std::string error = ErrorOf([&] { client.cd.ApplyUpdates(-1); });
        EXPECT_NE(error.find("No answer from 127.0.0.1:" + std::to_string(port_)),
                  std::string::npos)
            << error;
        std::this_thread::sleep_for(300ms);
        lock.Release();
    }
    EXPECT_EQ(client.cd.ChangeCount(), 1);
    EXPECT_EQ(client.cd.ApplyUpdates(-1), 0);
    EXPECT_EQ(client.cd.ChangeCount(), 0);
    EXPECT_EQ(Notes(), "1:one 2:two 10:ten");
}

// The server was stopped and started again with a change pending: the next apply makes a new
// session with the settings of the last connect and goes through. While no server runs, the
// error says so and the change stays.
TEST_F(ApplyRepeatTest, ABrokenSessionIsReplacedOnTheNextCall) {
    const auto client = Client();
    client->cd.Open();
    client->Set(1, "text", std::string("uno"));
    server_->Stop();
    const std::string error = ErrorOf([&] { client->cd.ApplyUpdates(-1); });
    EXPECT_EQ(error.rfind("The connection to the application server was lost, and a new one could "
                          "not be made: Cannot connect to 127.0.0.1:" +
                              std::to_string(port_) + ": the connection was refused.",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("The change is kept"), std::string::npos) << error;
    EXPECT_EQ(client->cd.ChangeCount(), 1);

    server_ = folder_.Start(config_, {"--listen", "127.0.0.1:" + std::to_string(port_)},
                            folder_.RuntimeHome());
    EXPECT_EQ(client->cd.ApplyUpdates(-1), 0);
    EXPECT_EQ(client->cd.ChangeCount(), 0);
    EXPECT_EQ(Notes(), "1:uno 2:two");
    EXPECT_TRUE(client->c.rsRemote.Connected());
}

}  // namespace
}  // namespace kestrow::testing
