// The remote-server component against a real kestrow-appserver over loopback: connect, login,
// provider names, the older provider server and ForceAppServer, and the failures of a connect.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>

#include "kestrow_remote.pb.h"
#include "remote_fixture.h"
#include "server_test_classes.h"
#include "sources/remote/remote_errors.h"

namespace kestrow::testing {
namespace {

using Names = std::vector<std::string>;

// The demo database of the providers: two tables of a few rows.
void MakeDemoDatabase(const std::string& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(20));"
                           "INSERT INTO customers VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy');"
                           "CREATE TABLE orders (id INTEGER PRIMARY KEY, amount FLOAT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// Counts what a records request delivers.
class TCountingSink : public TRecordsSink {
  public:
    void Header(const remote::v1::RecordsHeader& header) override { fields = header.fields_size(); }
    void Batch(remote::v1::RecordsBatch& batch) override { rows += batch.row_count(); }
    void End(std::uint64_t totalRows) override { total = totalRows; }
    int fields = -1;
    std::uint64_t rows = 0;
    std::uint64_t total = 0;
};

class RemoteServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDemoDatabase(folder_.File("demo.db"));
        const std::string config = folder_.WriteConfig("server.conf", RegisterTestClasses(folder_));
        server_ = folder_.Start(config, {"--listen", "127.0.0.1:0"}, folder_.RuntimeHome());
    }

    // The connect sequence of the window on sockets to the test server. A failed login is
    // returned, not thrown, and the connection goes on.
    std::string Connect(const std::string& progId, bool force = false,
                        const std::string& user = {}, const std::string& password = {}) {
        c_.rsRemote.SetConnected(false);
        c_.msRemote.SetComputerName("127.0.0.1");
        c_.rsRemote.SetUserName(user);
        c_.rsRemote.SetPassword(password);
        c_.msRemote.SetServerName(progId);
        c_.msRemote.SetServerPort(server_->Port());
        c_.msRemote.SetConnectType(TConnectType::ctSockets);
        c_.rsRemote.SetForceAppServer(force);
        c_.rsRemote.SetConnected(true);
        if (user.empty()) return {};
        return ErrorOf([&] { c_.rsRemote.SetLogged(true); });
    }

    TRemoteFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    TRemoteComponents c_{folder_, TestSettings(folder_)};
};

TEST_F(RemoteServerTest, ListsTheProvidersOfAnAppServerWithoutLogin) {
    EXPECT_EQ(Connect("Kestrow.Open"), "");
    EXPECT_TRUE(c_.rsRemote.Connected());
    EXPECT_TRUE(c_.msRemote.Connected());
    EXPECT_FALSE(c_.rsRemote.Logged());
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, NoUserNameMeansNoLoginCall) {
    // The class requires a login: without one, the first call is refused by the server.
    EXPECT_EQ(Connect("Kestrow.Orders"), "");
    try {
        c_.Providers();
        FAIL() << "listed without a login";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.Code(), TServerErrorCode::NotLoggedIn);
    }
    EXPECT_TRUE(c_.rsRemote.Connected());  // a failed listing leaves the connection open
}

TEST_F(RemoteServerTest, LoginWithUserThenPassword) {
    EXPECT_EQ(Connect("Kestrow.Orders", false, "alice", "secret"), "");
    EXPECT_TRUE(c_.rsRemote.Logged());
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
    // Logging in again while logged in calls nothing.
    c_.rsRemote.SetLogged(true);
    EXPECT_TRUE(c_.rsRemote.Logged());
}

TEST_F(RemoteServerTest, WrongPasswordIsRefusedAndTheConnectionStaysOpen) {
    for (const auto& [user, password] : {std::pair{"alice", "wrong"}, std::pair{"mallory", "secret"}}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(Connect("Kestrow.Orders", false, user, password), "Invalid user name or password");
        EXPECT_FALSE(c_.rsRemote.Logged());
        EXPECT_TRUE(c_.rsRemote.Connected());
    }
    // LOGIN=none still checks a login that is made.
    EXPECT_EQ(Connect("Kestrow.Open", false, "alice", "wrong"), "Invalid user name or password");
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, ClassWithoutLoginReportsTheMethodThenListsProviders) {
    EXPECT_EQ(Connect("Kestrow.NoLogin", false, "alice", "secret"),
              "Method 'Login' not supported by automation object");
    EXPECT_FALSE(c_.rsRemote.Logged());
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, ProviderNamesOnlyFromAnArray) {
    const std::pair<const char*, Names> cases[] = {
        {"Kestrow.Open", {"Customers", "Orders"}},
        {"Kestrow.NullNames", {}},
        {"Kestrow.SingleNames", {}},
    };
    for (const auto& [progId, expected] : cases) {
        SCOPED_TRACE(progId);
        Connect(progId);
        EXPECT_EQ(c_.Providers(), expected);
    }
}

TEST_F(RemoteServerTest, OlderProviderServerIsEmulated) {
    Connect("Kestrow.Old");
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));

    // Records go to the provider's object.
    TCountingSink sink;
    c_.rsRemote.AppServer().AS_GetRecords("Customers", -1, sink);
    EXPECT_EQ(sink.fields, 2);
    EXPECT_EQ(sink.rows, 3u);
    EXPECT_EQ(sink.total, 3u);

    // An unknown name: "GetProvider" gives no object, and the server object has no property of
    // that name either.
    EXPECT_EQ(ErrorOf([&] { c_.rsRemote.AppServer().AS_GetRecords("Nope", -1, sink); }),
              "Method 'Nope' not supported by automation object");
    EXPECT_TRUE(c_.rsRemote.Connected());
}

TEST_F(RemoteServerTest, ForceAppServerDecidesHowAServerWithoutIAppServerIsUsed) {
    Connect("Kestrow.Dispatch", true);
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
    TCountingSink sink;
    c_.rsRemote.AppServer().AS_GetRecords("Customers", -1, sink);
    EXPECT_EQ(sink.total, 3u);

    // Without it a dispatch-only server is taken for an older provider server.
    Connect("Kestrow.Dispatch", false);
    EXPECT_EQ(ErrorOf([&] { c_.Providers(); }),
              "Method 'GetProviderNames' not supported by automation object");

    // And an older provider server driven as an application server lacks the operations.
    Connect("Kestrow.Old", true);
    EXPECT_EQ(ErrorOf([&] { c_.Providers(); }),
              "Method 'AS_GetProviderNames' not supported by automation object");
}

TEST_F(RemoteServerTest, SinkThatFailsLeavesTheObjectReadyForTheNextCall) {
    struct TFailingSink : TCountingSink {
        void Header(const remote::v1::RecordsHeader&) override { throw EDatabaseError("full"); }
    } sink;
    Connect("Kestrow.Open");
    EXPECT_EQ(ErrorOf([&] { c_.rsRemote.AppServer().AS_GetRecords("Customers", -1, sink); }), "full");
    EXPECT_EQ(sink.rows, 0u);
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, TwoConnectsInARow) {
    EXPECT_EQ(Connect("Kestrow.Orders", false, "alice", "secret"), "");
    const std::uint64_t first = c_.msRemote.ConnectionSerial();
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
    // The second connect drops the first connection and its login.
    EXPECT_EQ(Connect("Kestrow.Open"), "");
    EXPECT_NE(c_.msRemote.ConnectionSerial(), first);
    EXPECT_FALSE(c_.rsRemote.Logged());
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, DisconnectMakesNoLogoutCall) {
    EXPECT_EQ(Connect("Kestrow.Orders", false, "alice", "secret"), "");
    c_.rsRemote.SetConnected(false);
    c_.rsRemote.SetConnected(false);  // the value it has: nothing
    EXPECT_FALSE(c_.msRemote.Connected());
    EXPECT_FALSE(c_.rsRemote.Logged());
    server_->Stop();
    EXPECT_EQ(server_->Stderr().find("Logout"), std::string::npos) << server_->Stderr();
}

TEST_F(RemoteServerTest, TheApplicationServerInterfaceConnectsWhenDisconnected) {
    Connect("Kestrow.Open");
    c_.rsRemote.SetConnected(false);
    // As the client dataset asks for it: connected again, without a login.
    EXPECT_EQ(c_.rsRemote.AppServer().AS_GetProviderNames().Items().size(), 2u);
    EXPECT_TRUE(c_.rsRemote.Connected());
    EXPECT_FALSE(c_.rsRemote.Logged());
}

TEST_F(RemoteServerTest, ChangingTheTransportDisconnects) {
    Connect("Kestrow.Open");
    c_.msRemote.SetConnectType(TConnectType::ctSockets);  // the same: stays
    EXPECT_TRUE(c_.rsRemote.Connected());
    c_.msRemote.SetConnectType(TConnectType::ctOLEnterprise);
    EXPECT_FALSE(c_.msRemote.Connected());
    EXPECT_FALSE(c_.rsRemote.Connected());
    // OLEnterprise to the same server.
    EXPECT_EQ(c_.Providers(), (Names{"Customers", "Orders"}));
}

TEST_F(RemoteServerTest, ServerRefusingTheClassFailsTheConnect) {
    // Registered here but not served there.
    folder_.Register("Kestrow.Elsewhere", "00000000-0000-4000-8000-0000000000ff");
    EXPECT_NE(ErrorOf([&] { Connect("Kestrow.Elsewhere"); }), "");
    EXPECT_FALSE(c_.rsRemote.Connected());
    EXPECT_FALSE(c_.msRemote.Connected());
}

// The failures that need no server.
class ConnectFailureTest : public ::testing::Test {
  protected:
    TRemoteFolder folder_;
    TRemoteComponents c_{folder_, TestSettings(folder_)};
};

TEST_F(ConnectFailureTest, FailureTable) {
    folder_.Register("Kestrow.Orders", "00000000-0000-4000-8000-000000000001");
    struct TCase {
        const char* name;
        TConnectType type;
        const char* computer;
        const char* progId;
        const char* message;
    };
    const TCase cases[] = {
        {"empty ProgID, DCOM", TConnectType::ctDCOM, "", "",
         "Cannot connect, msRemote must contain a valid ServerName or ServerGUID"},
        {"empty ProgID, sockets", TConnectType::ctSockets, "10.0.0.7", "",
         "Cannot connect, msRemote must contain a valid ServerName or ServerGUID"},
        {"empty ProgID, OLEnterprise", TConnectType::ctOLEnterprise, "10.0.0.7", "",
         "Cannot connect, msRemote must contain a valid ServerName or ServerGUID"},
        {"unregistered ProgID", TConnectType::ctSockets, "127.0.0.1", "Kestrow.Missing",
         "Invalid class string"},
        {"unregistered ProgID, DCOM", TConnectType::ctDCOM, "", "Kestrow.Missing",
         "Invalid class string"},
        {"sockets without a computer", TConnectType::ctSockets, "", "Kestrow.Orders",
         "No address specified"},
        {"DCOM to another computer", TConnectType::ctDCOM, "dbhost", "Kestrow.Orders",
         "DCOM not installed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c_.msRemote.SetConnectType(c.type);
        c_.msRemote.SetComputerName(c.computer);
        c_.msRemote.SetServerName(c.progId);
        EXPECT_EQ(ErrorOf([&] { c_.rsRemote.SetConnected(true); }), c.message);
        EXPECT_FALSE(c_.rsRemote.Connected());
        EXPECT_FALSE(c_.msRemote.Connected());
    }
}

TEST_F(ConnectFailureTest, ServerNameResolvesTheClassIdentifierWhenSet) {
    folder_.Register("Kestrow.Orders", "00000000-0000-4000-8000-000000000001");
    c_.msRemote.SetServerName("Kestrow.Orders");
    EXPECT_EQ(c_.msRemote.ServerGUID(), "00000000-0000-4000-8000-000000000001");
    c_.msRemote.SetServerName("Kestrow.Missing");
    EXPECT_EQ(c_.msRemote.ServerGUID(), "");
    // Registered meanwhile: the connect resolves the name again (and then finds no server).
    folder_.Register("Kestrow.Missing", "00000000-0000-4000-8000-000000000009");
    c_.msRemote.SetConnectType(TConnectType::ctSockets);
    c_.msRemote.SetComputerName("");
    EXPECT_EQ(ErrorOf([&] { c_.msRemote.SetConnected(true); }), "No address specified");
}

}  // namespace
}  // namespace kestrow::testing
