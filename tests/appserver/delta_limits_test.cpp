// What one apply may take of the server: a Delta of as many refused changes as the server takes
// keeps the server's memory high-water mark bounded and gives the memory back afterwards; a Delta
// over the limits of changes or bytes is refused whole, with a message that says the limit.
#include <gtest/gtest.h>

#include "delta_builder.h"
#include "proc_status.h"
#include "server_fixture.h"
#include "support/address_sanitizer.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow::testing {
namespace {

class DeltaLimitsTest : public ::testing::Test {
  protected:
    void Start(const std::string& limits) {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        server_ = folder_.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                                    "[provider Kestrow.Orders/People]\nALIAS=T\nTABLE=people\n",
                                {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n" + limits);
        // The answer of refusals is larger than gRPC's default; the program takes any size too.
        grpc::ChannelArguments arguments;
        arguments.SetMaxReceiveMessageSize(-1);
        stream_ = std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_->Port()),
                                                  grpc::InsecureChannelCredentials(),
                                                  std::chrono::seconds(300), arguments);
        ASSERT_TRUE(stream_->Create("Kestrow.Orders").has_created());
    }

    v1::ServerMessage Apply(const v1::Delta& delta) {
        v1::ClientMessage message;
        message.mutable_apply_updates()->set_provider("People");
        *message.mutable_apply_updates()->mutable_delta() = delta;
        message.mutable_apply_updates()->set_max_errors(-1);
        return stream_->Call(message);
    }

    // `count` modifies of rows that are not there: every one is refused.
    static v1::Delta Missing(int count) {
        TDeltaBuilder delta;
        for (int i = 0; i < count; ++i) {
            delta.Modify({Int(1000 + i), Text("x"), Null()}, {Int(1000 + i), Text("y"), Null()});
        }
        return delta.Delta();
    }

    std::string People() const {
        return db_.Scalar("SELECT group_concat(id || ':' || name, ' ') FROM people");
    }

    SqliteFixture db_{
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, qty INTEGER);"
        "INSERT INTO people VALUES (1, 'Ann', 5);"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::unique_ptr<TBrokerStream> stream_;
};

TEST_F(DeltaLimitsTest, AllRefusedDeltaOfTheLimitKeepsMemoryBoundedAndGivesItBack) {
    Start("");  // the default limits
    const long before = ProcStatus(server_->Pid(), "VmRSS");
    constexpr int kDefaultLimit = 100000;
    const v1::ServerMessage reply = Apply(Missing(kDefaultLimit));
    ASSERT_TRUE(reply.has_apply_reply()) << reply.error().message();
    EXPECT_EQ(reply.apply_reply().error_count(), kDefaultLimit);
    const long highWater = ProcStatus(server_->Pid(), "VmHWM");
    const long after = ProcStatus(server_->Pid(), "VmRSS");
    std::cout << "RSS before " << before << " kB, high-water " << highWater << " kB, after "
              << after << " kB\n";
    // The address sanitizer's allocator keeps freed memory in quarantine and its own pools, so
    // the process's figures say nothing about the server's own use there.
#if !defined(KESTROW_ADDRESS_SANITIZER)
    EXPECT_LT(highWater, 400 * 1024) << "kB at the high-water mark";
    EXPECT_LT(after, before + 64 * 1024) << "kB still taken after the apply";
#endif

    const v1::ServerMessage over = Apply(Missing(kDefaultLimit + 1));
    ASSERT_TRUE(over.has_error());
    EXPECT_EQ(over.error().code(), v1::ERROR_BAD_REQUEST);
    EXPECT_EQ(over.error().message(),
              "The Delta holds 100001 changes; this server takes at most 100000 in one apply: "
              "apply them in parts");
}

TEST_F(DeltaLimitsTest, DeltaOverTheConfiguredLimitsIsRefusedWhole) {
    Start("MAX DELTA CHANGES=3\nMAX DELTA BYTES=4096\n");
    const std::string big(5000, 'b');
    const struct {
        const char* what;
        v1::Delta delta;
        const char* refusal;  // null: taken
    } cases[] = {
        {"three changes", TDeltaBuilder()
                              .Insert({Int(2), Text("Bo"), Null()})
                              .Insert({Int(3), Text("Cy"), Null()})
                              .Insert({Int(4), Text("Di"), Null()})
                              .Delta(),
         nullptr},
        {"four changes", TDeltaBuilder()
                             .Insert({Int(5), Text("Ed"), Null()})
                             .Insert({Int(6), Text("Fe"), Null()})
                             .Insert({Int(7), Text("Gu"), Null()})
                             .Insert({Int(8), Text("Ha"), Null()})
                             .Delta(),
         "The Delta holds 4 changes; this server takes at most 3 in one apply: apply them in "
         "parts"},
        {"a text of 5000 bytes", TDeltaBuilder().Insert({Int(9), Text(big), Null()}).Delta(),
         "bytes; this server takes at most 4096 in one apply: apply it in parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const v1::ServerMessage reply = Apply(c.delta);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(reply.has_apply_reply()) << reply.DebugString();
            EXPECT_EQ(reply.apply_reply().error_count(), 0);
        } else {
            ASSERT_TRUE(reply.has_error());
            EXPECT_EQ(reply.error().code(), v1::ERROR_BAD_REQUEST);
            EXPECT_NE(reply.error().message().find(c.refusal), std::string::npos)
                << reply.error().message();
        }
    }
    EXPECT_EQ(People(), "1:Ann 2:Bo 3:Cy 4:Di");
}

}  // namespace
}  // namespace kestrow::testing
