// Servers that stop answering: the connect gives up after the connect limit, a call after the
// call limit, each with a clear error. Both limits are shortened here.
#include <arpa/inet.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kestrow_remote.grpc.pb.h"
#include "remote_fixture.h"
#include "support/silent_listener.h"
#include "sources/remote/remote_errors.h"

namespace kestrow::testing {
namespace {

namespace v1 = remote::v1;
using namespace std::chrono_literals;

// A broker that creates the object, optionally answers the interface question, and then never
// answers another call.
class TMuteBroker final : public v1::Broker::Service {
  public:
    explicit TMuteBroker(bool answerInterface) : answerInterface_(answerInterface) {}

    grpc::Status Session(grpc::ServerContext*,
                         grpc::ServerReaderWriter<v1::ServerMessage, v1::ClientMessage>* stream) override {
        v1::ClientMessage request;
        while (stream->Read(&request)) {
            v1::ServerMessage reply;
            reply.set_call_id(request.call_id());
            if (request.has_create()) {
                reply.mutable_created()->set_class_id(request.create().class_id());
            } else if (request.has_query_interface() && answerInterface_) {
                reply.mutable_interface()->set_supported(true);
            } else {
                continue;  // no answer, ever
            }
            stream->Write(reply);
        }
        return grpc::Status::OK;
    }

  private:
    bool answerInterface_;
};

class TMuteServer {
  public:
    explicit TMuteServer(bool answerInterface) : service_(answerInterface) {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        builder.RegisterService(&service_);
        server_ = builder.BuildAndStart();
    }
    ~TMuteServer() { server_->Shutdown(std::chrono::system_clock::now() + 1s); }
    int Port() const { return port_; }

  private:
    TMuteBroker service_;
    int port_ = 0;
    std::unique_ptr<grpc::Server> server_;
};

class DeadlineTest : public ::testing::Test {
  protected:
    DeadlineTest() {
        folder_.Register("Kestrow.Silent", "00000000-0000-4000-8000-0000000000dd");
        c_.msRemote.SetConnectType(TConnectType::ctSockets);
        c_.msRemote.SetComputerName("127.0.0.1");
        c_.msRemote.SetServerName("Kestrow.Silent");
    }

    static TTransportSettings ShortLimits(const TRemoteFolder& folder) {
        TTransportSettings settings = TestSettings(folder);
        settings.connectLimit = 300ms;
        settings.callLimit = 400ms;
        return settings;
    }

    TRemoteFolder folder_;
    TRemoteComponents c_{folder_, ShortLimits(folder_)};
};

TEST_F(DeadlineTest, ServerThatAcceptsButNeverAnswersEndsTheConnect) {
    TSilentListener listener;
    c_.msRemote.SetServerPort(listener.Port());
    const std::string peer = "127.0.0.1:" + std::to_string(listener.Port());
    EXPECT_EQ(ErrorOf([&] { c_.rsRemote.SetConnected(true); }),
              "Cannot connect to " + peer + ": no server answered within 300 ms.");
    EXPECT_FALSE(c_.msRemote.Connected());
}

// Nobody listens on the port: the message says so in plain words, gRPC's own words are the
// error's entries.
TEST_F(DeadlineTest, NoServerOnThePortIsARefusedConnection) {
    int port = 0;
    {
        TSilentListener taken;  // a port that was free a moment ago, and is free again
        port = taken.Port();
    }
    c_.msRemote.SetServerPort(port);
    try {
        c_.rsRemote.SetConnected(true);
        FAIL() << "connected";
    } catch (const ETransportError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot connect to 127.0.0.1:" + std::to_string(port) + ": the connection was refused.");
        ASSERT_FALSE(e.Details().empty());
        EXPECT_NE(e.Details().front().find("Connection refused"), std::string::npos)
            << e.Details().front();
    }
    EXPECT_FALSE(c_.msRemote.Connected());
}

TEST_F(DeadlineTest, CallThatIsNeverAnsweredFailsTheConnect) {
    TMuteServer server(false);
    c_.msRemote.SetServerPort(server.Port());
    // The interface question of the connect is the call that goes unanswered.
    EXPECT_EQ(ErrorOf([&] { c_.rsRemote.SetConnected(true); }),
              "No answer from 127.0.0.1:" + std::to_string(server.Port()) + " within 400 ms");
    EXPECT_FALSE(c_.rsRemote.Connected());
    EXPECT_FALSE(c_.msRemote.Connected());
}

TEST_F(DeadlineTest, UnansweredCallBreaksTheObjectAndTheNextCallMakesANewOne) {
    TMuteServer server(true);
    c_.msRemote.SetServerPort(server.Port());
    c_.rsRemote.SetConnected(true);
    const std::string message =
        "No answer from 127.0.0.1:" + std::to_string(server.Port()) + " within 400 ms";
    EXPECT_EQ(ErrorOf([&] { c_.Providers(); }), message);
    // The broken object counts as disconnected; the next call makes a new one (which does not
    // answer either).
    EXPECT_FALSE(c_.rsRemote.Connected());
    EXPECT_EQ(ErrorOf([&] { c_.rsRemote.SetLogged(true); }), message);
    // A new connect makes a new object.
    c_.rsRemote.SetConnected(false);
    EXPECT_NO_THROW(c_.rsRemote.SetConnected(true));
    EXPECT_TRUE(c_.rsRemote.Connected());
}

}  // namespace
}  // namespace kestrow::testing
