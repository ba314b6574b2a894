// The server object over a real gRPC stream on loopback: creation, interfaces by class kind, the
// three login modes, the provider names and the members of an older provider server.
#include <gtest/gtest.h>

#include <chrono>

#include "server_fixture.h"

namespace kestrow::testing {
namespace {

// Builds one provider section for class `progId`: it uses the DEMO alias that SetUpTestSuite
// writes and a table with the provider's own name. For example, Provider("Kestrow.Open", "Orders")
// gives "[provider Kestrow.Open/Orders]\nALIAS=DEMO\nTABLE=Orders\n".
std::string Provider(const std::string& progId, const std::string& name) {
    return "[provider " + progId + "/" + name + "]\nALIAS=DEMO\nTABLE=" + name + "\n";
}

// Gives the class the user alice. The tests log in as alice with "secret" and expect success, and
// expect failure with any other password, so SecretHash() must be the stored form of that
// password.
std::string User(const std::string& progId) {
    return "[user " + progId + "/alice]\nPASSWORD=" + SecretHash() + "\n";
}

// Classes of every kind and login mode, each with the providers Customers and Orders.
std::string AllClasses() {
    std::string text;
    // LOGIN takes the three modes under test: required, none and absent. NAMES REPLY changes the
    // shape of the provider-names answer. KIND selects which interfaces the object offers.
    const struct {
        const char* progId;
        const char* clsid;
        const char* keys;
    } classes[] = {
        {"Kestrow.Orders", kOrdersClsid, "KIND=appserver\nLOGIN=required\n"},
        {"Kestrow.Open", "00000000-0000-4000-8000-000000000002", "KIND=appserver\nLOGIN=none\n"},
        {"Kestrow.NoLogin", "00000000-0000-4000-8000-000000000003", "LOGIN=absent\n"},
        {"Kestrow.Old", "00000000-0000-4000-8000-000000000004", "KIND=provider\nLOGIN=none\n"},
        {"Kestrow.Disp", "00000000-0000-4000-8000-000000000005", "KIND=dispatch\nLOGIN=none\n"},
        {"Kestrow.Null", "00000000-0000-4000-8000-000000000006", "LOGIN=none\nNAMES REPLY=null\n"},
        {"Kestrow.Single", "00000000-0000-4000-8000-000000000007",
         "LOGIN=none\nNAMES REPLY=single\n"},
        {"Kestrow.OldLogin", "00000000-0000-4000-8000-000000000008",
         "KIND=provider\nLOGIN=required\n"},
    };
    // Every class gets both providers, Customers then Orders, so each names test expects that pair
    // in that order.
    for (const auto& cls : classes) {
        text += ClassSection(cls.progId, cls.clsid, cls.keys) + Provider(cls.progId, "Customers") +
                Provider(cls.progId, "Orders") + User(cls.progId);
    }
    return text;
}

class SessionTest : public ::testing::Test {
  protected:
    // One server process serves the whole suite, so each test opens its own streams and must not
    // rely on state left by another test. The port is given as 0, and Target() reads back the port
    // that was actually bound. LOGIN DELAY MS=300 is the minimum that the failed-login test
    // measures.
    static void SetUpTestSuite() {
        folder_ = new TServerFolder;
        const std::string aliases = folder_->Write(
            "aliases.conf", "[DEMO]\nDRIVER=SQLITE\nPATH=" + folder_->File("demo.db") + "\n");
        server_ = folder_
                      ->Start(AllClasses(), {"--listen", "127.0.0.1:0"},
                              "ALIASES=" + aliases + "\nLOGIN DELAY MS=300\n")
                      .release();
    }
    // The server is deleted before the folder it was started from, in reverse order of creation.
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
    }

    // Uses loopback and the port the running server reports, because the listen address asked for
    // port 0.
    static std::string Target() { return "127.0.0.1:" + std::to_string(server_->Port()); }

    // A stream with the object of `progId` created.
    static std::unique_ptr<TBrokerStream> Object(const std::string& progId) {
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value. A failed create is recorded and the stream is still returned, so the
        // caller's next call shows the failure.
        auto stream = std::make_unique<TBrokerStream>(Target());
        const v1::ServerMessage created = stream->Create(progId);
        EXPECT_TRUE(created.has_created()) << created.DebugString();
        return stream;
    }

    static std::vector<std::string> Texts(const v1::Variant& value) {
        std::vector<std::string> texts;
        // When the value holds no array, the protobuf getter gives an empty one and the result is
        // an empty vector.
        for (const v1::Variant& item : value.array().items()) texts.push_back(item.text());
        return texts;
    }

    static TServerFolder* folder_;
    static TAppServerProcess* server_;
};

TServerFolder* SessionTest::folder_ = nullptr;
TAppServerProcess* SessionTest::server_ = nullptr;

// The ProgID is matched regardless of case, and the reply carries the registered spelling
// "Kestrow.Orders". The class-id literal below must name the same class as kOrdersClsid.
TEST_F(SessionTest, CreateByProgIdOrClassIdAnswersTheClass) {
    TBrokerStream byProgId(Target());
    const v1::ServerMessage created = byProgId.Create("kestrow.orders");
    ASSERT_TRUE(created.has_created());
    EXPECT_EQ(created.created().class_id(), kOrdersClsid);
    EXPECT_EQ(created.created().prog_id(), "Kestrow.Orders");
    EXPECT_TRUE(created.created().login_required());

    TBrokerStream byClassId(Target());
    const v1::ServerMessage second = byClassId.Create("", "5B1E0C6E-2F0A-4C7E-9D59-3F1F2B7D8A10");
    ASSERT_TRUE(second.has_created());
    EXPECT_EQ(second.created().prog_id(), "Kestrow.Orders");

    TBrokerStream open(Target());
    EXPECT_FALSE(open.Create("Kestrow.Open").created().login_required());
}

// Each case sends a single first message on a fresh stream. After the error reply, TryRead must
// fail, showing that the server closed the stream instead of waiting for a retry.
TEST_F(SessionTest, FailedCreateOrOtherFirstMessageEndsTheStream) {
    struct Case {
        const char* name;
        v1::ClientMessage message;
        v1::ErrorCode code;
    };
    std::vector<Case> cases(4);
    cases[0] = {"unknown ProgID", {}, v1::ERROR_UNKNOWN_CLASS};
    cases[0].message.mutable_create()->set_prog_id("Kestrow.Nothing");
    // The class id and the ProgID are each valid on their own, but they name different classes, so
    // the pair is rejected.
    cases[1] = {"class id and ProgID of different classes", {}, v1::ERROR_UNKNOWN_CLASS};
    cases[1].message.mutable_create()->set_class_id(kOrdersClsid);
    cases[1].message.mutable_create()->set_prog_id("Kestrow.Open");
    cases[2] = {"a call first", {}, v1::ERROR_BAD_REQUEST};
    // A call sent before any create is a bad request, not an unknown class.
    cases[2].message.mutable_get_provider_names();
    cases[3] = {"an empty create", {}, v1::ERROR_UNKNOWN_CLASS};
    // mutable_create() sets the create field with neither id nor ProgID filled in.
    cases[3].message.mutable_create();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBrokerStream stream(Target());
        const v1::ServerMessage reply = stream.Call(c.message);
        ASSERT_TRUE(reply.has_error());
        EXPECT_EQ(reply.error().code(), c.code);
        v1::ServerMessage more;
        EXPECT_FALSE(stream.TryRead(more)) << "the server must end the stream";
    }
}

// Only KIND=appserver answers IAppServer. No kind offers IProvider on the created object itself.
TEST_F(SessionTest, InterfacesFollowTheClassKind) {
    const struct {
        const char* progId;
        bool appServer;
    } cases[] = {{"Kestrow.Open", true}, {"Kestrow.Old", false}, {"Kestrow.Disp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        auto stream = Object(c.progId);
        EXPECT_EQ(stream->QueryInterface("IAppServer").interface().supported(), c.appServer);
        EXPECT_FALSE(stream->QueryInterface("IProvider").interface().supported());
    }
    // Asked before a login on a class that requires one.
    auto orders = Object("Kestrow.Orders");
    // QueryInterface is answered even though this class requires a login and none was made.
    EXPECT_TRUE(orders->QueryInterface("IAppServer").interface().supported());
}

TEST_F(SessionTest, RequiredLoginGuardsEveryCallButLoginAndQueryInterface) {
    auto stream = Object("Kestrow.Orders");
    v1::ServerMessage names = stream->ProviderNames();
    ASSERT_TRUE(names.has_error());
    EXPECT_EQ(names.error().code(), v1::ERROR_NOT_LOGGED_IN);
    EXPECT_EQ(stream->Invoke("Anything").error().code(), v1::ERROR_NOT_LOGGED_IN);

    // A failed login leaves the stream unauthenticated, so the next guarded call is still refused.
    EXPECT_EQ(stream->Login("alice", "wrong").error().code(), v1::ERROR_LOGIN_FAILED);
    EXPECT_EQ(stream->ProviderNames().error().code(), v1::ERROR_NOT_LOGGED_IN);

    const v1::ServerMessage login = stream->Login("alice", "secret");
    EXPECT_FALSE(login.has_error()) << login.DebugString();
    names = stream->ProviderNames();
    ASSERT_TRUE(names.has_result()) << names.DebugString();
    EXPECT_EQ(Texts(names.result()), (std::vector<std::string>{"Customers", "Orders"}));
    // The names array is zero-based.
    EXPECT_EQ(names.result().array().lower_bound(), 0);

    // A login holds for its own stream only.
    auto other = Object("Kestrow.Orders");
    EXPECT_EQ(other->ProviderNames().error().code(), v1::ERROR_NOT_LOGGED_IN);
}

// With LOGIN=none, calls succeed without a login, yet Login still checks the credentials and
// rejects a wrong password.
TEST_F(SessionTest, LoginNoneNeedsNoLoginButChecksOne) {
    auto stream = Object("Kestrow.Open");
    EXPECT_TRUE(stream->ProviderNames().has_result());
    EXPECT_EQ(stream->Login("alice", "nope").error().code(), v1::ERROR_LOGIN_FAILED);
    EXPECT_FALSE(stream->Login("alice", "secret").has_error());
}

// With LOGIN=absent, the class has no Login member: the error names it, and other calls need no
// login.
TEST_F(SessionTest, LoginAbsentIsAnUnknownMember) {
    auto stream = Object("Kestrow.NoLogin");
    const v1::ServerMessage login = stream->Login("alice", "secret");
    ASSERT_TRUE(login.has_error());
    EXPECT_EQ(login.error().code(), v1::ERROR_UNKNOWN_MEMBER);
    EXPECT_EQ(login.error().message(), "Login");
    EXPECT_EQ(Texts(stream->ProviderNames().result()),
              (std::vector<std::string>{"Customers", "Orders"}));
}

// The three cases are a wrong password, an unknown user, and an empty user and password. The whole
// serialized replies are compared byte for byte, so nothing in the answer tells the cases apart.
TEST_F(SessionTest, FailedLoginIsTheSameAnswerForWrongUserAndWrongPassword) {
    std::vector<std::string> answers;
    std::vector<double> seconds;
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "wrong"}, {"mallory", "secret"}, {"", ""}}) {
        auto stream = Object("Kestrow.Orders");
        const auto start = std::chrono::steady_clock::now();
        const v1::ServerMessage reply = stream->Login(user, password);
        // Timed with the steady clock around the Login call alone, so the time to create the
        // object is left out.
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ASSERT_TRUE(reply.has_error());
        EXPECT_EQ(reply.error().code(), v1::ERROR_LOGIN_FAILED);
        EXPECT_EQ(reply.error().message(), "Invalid user name or password");
        answers.push_back(reply.SerializeAsString());
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0], answers[2]);
    // 0.3 seconds is the LOGIN DELAY MS=300 passed at start-up, and every failure must wait at
    // least that long.
    for (double s : seconds) EXPECT_GE(s, 0.3) << "a failed login is answered after the delay";
}

TEST_F(SessionTest, TheLogNamesLoginsButNeverThePassword) {
    // LOGIN=none still checks credentials, so one login succeeds and one fails, and each leaves a
    // line in the log.
    auto stream = Object("Kestrow.Open");
    stream->Login("alice", "secret");
    stream->Login("alice", "Hunter2Wrong");
    stream->Close();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server's standard error is polled for up to five seconds for the failure line, which
    // comes after the success line. Only then are both lines and both passwords checked.
    while (server_->Stderr().find("login failed for user 'alice'") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string log = server_->Stderr();
    EXPECT_NE(log.find("user 'alice' logged in"), std::string::npos) << log;
    EXPECT_NE(log.find("login failed for user 'alice'"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("Hunter2Wrong"), std::string::npos);
}

TEST_F(SessionTest, ProviderNamesAnsweredAsArrayNullOrSingle) {
    // Kestrow.Null and Kestrow.Single change the reply with NAMES REPLY. Kestrow.Disp has no such
    // key and answers the usual array.
    EXPECT_EQ(Object("Kestrow.Null")->ProviderNames().result().kind_case(), v1::Variant::kNull);
    const v1::ServerMessage single = Object("Kestrow.Single")->ProviderNames();
    EXPECT_EQ(single.result().text(), "Customers");
    EXPECT_EQ(Texts(Object("Kestrow.Disp")->ProviderNames().result()),
              (std::vector<std::string>{"Customers", "Orders"}));
}

// The provider kind has no typed names member, and the error names it "AS_GetProviderNames". The
// same list is reached by calling GetProviderNames by name.
TEST_F(SessionTest, OlderProviderServerHasLateBoundMembersAndProviderObjects) {
    auto stream = Object("Kestrow.Old");
    v1::ServerMessage typed = stream->ProviderNames();
    ASSERT_TRUE(typed.has_error());
    EXPECT_EQ(typed.error().code(), v1::ERROR_UNKNOWN_MEMBER);
    EXPECT_EQ(typed.error().message(), "AS_GetProviderNames");

    EXPECT_EQ(Texts(stream->Invoke("GetProviderNames").result()),
              (std::vector<std::string>{"Customers", "Orders"}));
    const v1::ServerMessage provider = stream->Invoke("GetProvider", {"Orders"});
    ASSERT_EQ(provider.result().kind_case(), v1::Variant::kObject) << provider.DebugString();
    // The object is returned as a handle. QueryInterface with that handle asks about the provider
    // object, not the created server.
    const std::uint64_t handle = provider.result().object();
    EXPECT_TRUE(stream->QueryInterface("IProvider", handle).interface().supported());
    EXPECT_FALSE(stream->QueryInterface("IAppServer", handle).interface().supported());
    // The property of the provider's name gives the same object.
    EXPECT_EQ(stream->Invoke("Orders", {}, v1::INVOKE_PROPERTY_GET).result().object(), handle);

    // An unknown provider name gives null from GetProvider, but an unknown property name gives an
    // unknown-member error that names it.
    EXPECT_EQ(stream->Invoke("GetProvider", {"Nothing"}).result().kind_case(), v1::Variant::kNull);
    const v1::ServerMessage noProperty = stream->Invoke("Nothing", {}, v1::INVOKE_PROPERTY_GET);
    EXPECT_EQ(noProperty.error().code(), v1::ERROR_UNKNOWN_MEMBER);
    EXPECT_EQ(noProperty.error().message(), "Nothing");
    // No object has handle 99 on this stream, so the call is refused before any interface check.
    EXPECT_EQ(stream->QueryInterface("IProvider", 99).error().code(), v1::ERROR_NO_OBJECT);
}

// The login guard also covers members called by name on the provider kind, and a login lifts it.
TEST_F(SessionTest, OlderServerRequiringLoginGuardsItsMembers) {
    auto stream = Object("Kestrow.OldLogin");
    EXPECT_EQ(stream->Invoke("GetProviderNames").error().code(), v1::ERROR_NOT_LOGGED_IN);
    EXPECT_FALSE(stream->Login("alice", "secret").has_error());
    EXPECT_TRUE(stream->Invoke("GetProviderNames").result().has_array());
}

// In each case the object does not offer the member, and the error message is exactly the member's
// name.
TEST_F(SessionTest, MembersAnObjectLacksAreNamedInTheError) {
    const struct {
        const char* progId;
        const char* member;
    } cases[] = {{"Kestrow.Open", "GetProviderNames"},
                 {"Kestrow.Disp", "GetProvider"},
                 {"Kestrow.Open", "Logout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " " + c.member);
        const v1::ServerMessage reply = Object(c.progId)->Invoke(c.member);
        ASSERT_TRUE(reply.has_error());
        EXPECT_EQ(reply.error().code(), v1::ERROR_UNKNOWN_MEMBER);
        EXPECT_EQ(reply.error().message(), c.member);
    }
}

// A second create on an open stream is refused, and the object from the first create keeps
// answering.
TEST_F(SessionTest, SecondCreateOnAStreamIsABadRequestAndTheObjectStays) {
    auto stream = Object("Kestrow.Open");
    EXPECT_EQ(stream->Create("Kestrow.Open").error().code(), v1::ERROR_BAD_REQUEST);
    EXPECT_TRUE(stream->ProviderNames().has_result());
}

}  // namespace
}  // namespace kestrow::testing
