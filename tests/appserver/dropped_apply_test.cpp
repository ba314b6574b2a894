// A client that vanishes while its apply is under way: the server must not commit changes whose
// sender can no longer learn of them. Another connection holds the SQLite file's write lock, so
// that the server's apply waits in its busy timeout while the client process is killed.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "applying_client.h"
#include "delta_builder.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"
#include "sqlite_write_lock.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;

class DroppedApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        server_ = folder_.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                                    "[provider Kestrow.Orders/People]\nALIAS=T\nTABLE=people\n",
                                {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        target_ = "127.0.0.1:" + std::to_string(server_->Port());
        TDeltaBuilder delta;
        delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(99)})
            .Insert({Int(4), Text("Dee"), Int(1)});
        request_.mutable_apply_updates()->set_provider("People");
        *request_.mutable_apply_updates()->mutable_delta() = delta.Delta();
        request_.mutable_apply_updates()->set_max_errors(-1);
    }

    std::string People() const {
        return db_.Scalar(
            "SELECT group_concat(id || ':' || qty, ' ') FROM (SELECT * FROM people ORDER BY id)");
    }

    SqliteFixture db_{
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER);"
        "INSERT INTO people VALUES (1, 'Ann', 5), (2, 'Bob', 6);"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::string target_;
    v1::ClientMessage request_;
};

TEST_F(DroppedApplyTest, AClientKilledDuringItsApplyGetsNothingCommitted) {
    const std::string requestFile = folder_.Write("request.bin", request_.SerializeAsString());
    ASSERT_TRUE(KillClientDuringApply(target_, requestFile, db_.Path()));
    EXPECT_TRUE(LogSays(*server_,
                        "the client left during the apply; its 2 change(s) to People were rolled "
                        "back",
                        10s))
        << server_->Stderr();
    EXPECT_EQ(People(), "1:5 2:6");

    // The same apply from a client that stays, through the same wait, is committed.
    TSqliteWriteLock lock(db_.Path());
    TBrokerStream stream(target_);
    ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
    auto reply = std::async(std::launch::async, [&stream, this] { return stream.Call(request_); });
    std::this_thread::sleep_for(500ms);
    lock.Release();
    const v1::ServerMessage answer = reply.get();
    ASSERT_TRUE(answer.has_apply_reply()) << answer.DebugString();
    EXPECT_EQ(answer.apply_reply().error_count(), 0);
    EXPECT_EQ(People(), "1:99 2:6 4:1");
}

}  // namespace
}  // namespace kestrow::testing
