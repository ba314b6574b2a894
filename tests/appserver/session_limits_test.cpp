// Sessions a server takes at once: a flood of streams on few connections is admitted up to the
// limits per connection and in all, the rest refused with a message that says so, the server's
// threads stay bounded, and a session that sends nothing for the idle limit is ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "proc_status.h"
#include "server_fixture.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;

// One raw stream on a given connection.
struct TRawSession {
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReaderWriter<v1::ClientMessage, v1::ServerMessage>> stream;
    grpc::Status status;  // once refused
    bool finished = false;
};

// A connection of its own: channels of one target would otherwise share theirs.
std::shared_ptr<grpc::Channel> Connection(const std::string& target, int number) {
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetInt("kestrow.test.connection", number);
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), arguments);
}

// Opens a session and creates its object; false when the stream ended instead (its status kept).
bool Open(v1::Broker::Stub& stub, TRawSession& session) {
    session.context.set_deadline(std::chrono::system_clock::now() + 60s);
    session.stream = stub.Session(&session.context);
    v1::ClientMessage create;
    create.set_call_id(1);
    create.mutable_create()->set_prog_id("Kestrow.Orders");
    session.stream->Write(create);
    v1::ServerMessage reply;
    if (session.stream->Read(&reply) && reply.has_created()) return true;
    session.status = session.stream->Finish();
    session.finished = true;
    return false;
}

void CloseAll(std::vector<std::unique_ptr<TRawSession>>& sessions) {
    for (auto& session : sessions) {
        if (!session->stream || session->finished) continue;
        session->context.TryCancel();
        session->stream->Finish();
    }
    sessions.clear();
}

TEST(SessionLimitsTest, FloodOfStreamsIsAdmittedWithinTheLimitsAndThreadsStayBounded) {
    TServerFolder folder;
    const auto server = folder.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n"),
                                     {"--listen", "127.0.0.1:0"},
                                     "MAX SESSIONS=60\nMAX SESSIONS PER CONNECTION=40\n");
    const std::string target = "127.0.0.1:" + std::to_string(server->Port());
    const long threadsAtStart = ProcStatus(server->Pid(), "Threads");

    // 300 streams on three connections: 40 of the first, 20 of the second, none of the third.
    std::vector<std::unique_ptr<TRawSession>> held;
    std::vector<std::unique_ptr<TRawSession>> refused;
    int admitted[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const auto channel = Connection(target, c);
        const auto stub = v1::Broker::NewStub(channel);
        for (int i = 0; i < 100; ++i) {
            auto session = std::make_unique<TRawSession>();
            if (Open(*stub, *session)) {
                ++admitted[c];
                held.push_back(std::move(session));
            } else {
                refused.push_back(std::move(session));
            }
        }
    }
    const long threadsHeld = ProcStatus(server->Pid(), "Threads");
    EXPECT_EQ(admitted[0], 40);
    EXPECT_EQ(admitted[1], 20);
    EXPECT_EQ(admitted[2], 0);
    ASSERT_EQ(refused.size(), 240u);
    int perConnection = 0, inAll = 0;
    for (const auto& session : refused) {
        EXPECT_EQ(session->status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        const std::string& text = session->status.error_message();
        perConnection +=
            text == "This connection has 40 sessions open, as many as the server takes on one "
                    "connection";
        inAll += text == "The server has 60 sessions open, as many as it takes; try again later";
    }
    EXPECT_EQ(perConnection, 60);
    EXPECT_EQ(inAll, 180);
    // A thread per session and the server's own few, whatever was refused.
    std::cout << "threads at start " << threadsAtStart << ", with 60 sessions held "
              << threadsHeld << "\n";
    EXPECT_LE(threadsHeld, threadsAtStart + 60 + 16);

    // Sessions that end make room again.
    CloseAll(held);
    const auto channel = Connection(target, 9);
    const auto stub = v1::Broker::NewStub(channel);
    const auto end = std::chrono::steady_clock::now() + 20s;
    bool again = false;
    while (!again && std::chrono::steady_clock::now() < end) {
        auto session = std::make_unique<TRawSession>();
        again = Open(*stub, *session);
        if (!again) std::this_thread::sleep_for(50ms);
        held.push_back(std::move(session));
    }
    EXPECT_TRUE(again) << "no session admitted after the others closed";
    CloseAll(held);
    CloseAll(refused);
    EXPECT_TRUE(server->Running());
}

TEST(SessionLimitsTest, SessionIdlePastTheLimitIsEndedAndABusyOneIsNot) {
    TServerFolder folder;
    const auto server = folder.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n"),
                                     {"--listen", "127.0.0.1:0"}, "SESSION IDLE SECONDS=2\n");
    const std::string target = "127.0.0.1:" + std::to_string(server->Port());
    TBrokerStream idle(target, grpc::InsecureChannelCredentials(), 60s);
    TBrokerStream busy(target, grpc::InsecureChannelCredentials(), 60s);
    ASSERT_TRUE(idle.Create("Kestrow.Orders").has_created());
    ASSERT_TRUE(busy.Create("Kestrow.Orders").has_created());
    // The busy one calls every half second, for longer than the idle one may wait.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 5s) {
        ASSERT_TRUE(busy.ProviderNames().has_result());
        std::this_thread::sleep_for(500ms);
    }
    v1::ServerMessage message;
    EXPECT_FALSE(idle.TryRead(message)) << "the idle session still runs";
    EXPECT_TRUE(busy.ProviderNames().has_result());
    const std::string log = server->Stderr();
    EXPECT_NE(log.find("ended after 2 s without a call"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrow::testing
