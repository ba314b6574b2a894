// Named applies: a request sent again under its name (its answer was lost) is answered with the
// outcome of its first run instead of being run twice. The notes table has no key constraint, so
// that an insert run twice would leave two rows.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "appserver/apply_memory.h"
#include "appserver/apply_updates.h"
#include "applying_client.h"
#include "broker_client.h"
#include "delta_builder.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"
#include "sqlite_write_lock.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;
using appserver::TApplyMemory;

class ApplyMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        server_ = folder_.Start(
            ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                "[provider Kestrow.Orders/Notes]\nALIAS=T\nTABLE=notes\nKEY=id\nUPDATE MODE=key\n"
                "[user Kestrow.Orders/alice]\nPASSWORD=" + SecretHash() + "\n" +
                "[user Kestrow.Orders/bob]\nPASSWORD=" + SecretHash() + "\n",
            {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\nLOGIN DELAY MS=0\n");
        target_ = "127.0.0.1:" + std::to_string(server_->Port());
    }

    // An insert of note 4 and a change of note 1, under `name`.
    static v1::ClientMessage Request(const std::string& name, std::int64_t qty = 1) {
        TDeltaBuilder delta;
        delta.Insert({Int(4), Text("Dee"), Int(qty)})
            .Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(50)});
        v1::ClientMessage request;
        request.mutable_apply_updates()->set_provider("Notes");
        *request.mutable_apply_updates()->mutable_delta() = delta.Delta();
        request.mutable_apply_updates()->set_max_errors(-1);
        request.mutable_apply_updates()->set_apply_id(name);
        return request;
    }

    // A new session, logged in as `user` unless empty.
    std::unique_ptr<TBrokerStream> Session(const std::string& user = "alice") {
        auto stream = std::make_unique<TBrokerStream>(target_);
        EXPECT_TRUE(stream->Create("Kestrow.Orders").has_created());
        if (!user.empty()) {
            EXPECT_FALSE(stream->Login(user, "secret").has_error());
        }
        return stream;
    }

    std::string Notes() const {
        return db_.Scalar(
            "SELECT group_concat(id || ':' || qty, ' ') FROM (SELECT * FROM notes ORDER BY id, qty)");
    }

    SqliteFixture db_{
        "CREATE TABLE notes (id INTEGER NOT NULL, name TEXT NOT NULL, qty INTEGER);"
        "INSERT INTO notes VALUES (1, 'Ann', 5), (2, 'Bob', 6);"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::string target_;
};

// Each case: the first request on one session, then a second one on a new session; what the
// second gets and what the table holds after both.
TEST_F(ApplyMemoryTest, ASecondSendingIsAnsweredByTheNameItCarries) {
    struct TCase {
        const char* what;
        v1::ClientMessage second;
        const char* user;
        bool remembered;
        v1::ErrorCode error;
        const char* notes;
    };
    const TCase cases[] = {
        {"the same name and changes", Request("a1"), "alice", true, v1::ERROR_UNSPECIFIED,
         "1:50 2:6 4:1"},
        {"the same name with other changes", Request("a1", 7), "alice", false,
         v1::ERROR_BAD_REQUEST, "1:50 2:6 4:1"},
        {"another name", Request("a2"), "alice", false, v1::ERROR_UNSPECIFIED,
         "1:50 2:6 4:1 4:1"},
        {"no name", Request(""), "alice", false, v1::ERROR_UNSPECIFIED, "1:50 2:6 4:1 4:1"},
        {"the same name from another user", Request("a1"), "bob", false, v1::ERROR_UNSPECIFIED,
         "1:50 2:6 4:1 4:1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        db_.Exec("DELETE FROM notes; INSERT INTO notes VALUES (1, 'Ann', 5), (2, 'Bob', 6);");
        // A fresh name for the first sending of each case, shared with the second where it is.
        const std::string name = std::string("case-") + c.what;
        v1::ClientMessage first = Request(name);
        v1::ClientMessage second = c.second;
        if (second.apply_updates().apply_id() == "a1") second.mutable_apply_updates()->set_apply_id(name);
        const v1::ServerMessage one = Session()->Call(first);
        ASSERT_TRUE(one.has_apply_reply()) << one.DebugString();
        EXPECT_EQ(one.apply_reply().error_count(), 0);
        EXPECT_FALSE(one.apply_reply().remembered());

        const v1::ServerMessage two = Session(c.user)->Call(second);
        if (c.error != v1::ERROR_UNSPECIFIED) {
            ASSERT_TRUE(two.has_error()) << two.DebugString();
            EXPECT_EQ(two.error().code(), c.error);
        } else {
            ASSERT_TRUE(two.has_apply_reply()) << two.DebugString();
            EXPECT_EQ(two.apply_reply().remembered(), c.remembered);
            // The modify finds note 1 by its key only: a second run changes it again, harmlessly.
            EXPECT_EQ(two.apply_reply().error_count(), 0);
        }
        EXPECT_EQ(Notes(), c.notes);
    }
    EXPECT_NE(server_->Stderr().find("sent again; answered with the outcome of their first apply"),
              std::string::npos)
        << server_->Stderr();
}

// An apply whose client is cancelled while the server waits for the database: whether the server
// rolled it back (its client was gone) or committed it, the same request sent again under its
// name leaves the changes exactly once.
TEST_F(ApplyMemoryTest, AnApplyCancelledByItsClientThenSentAgainWritesOnce) {
    const v1::ClientMessage request = Request("cancelled-1");
    {
        TSqliteWriteLock lock(db_.Path());
        // The first session gives up on its apply when its deadline passes.
        TBrokerStream impatient(target_, grpc::InsecureChannelCredentials(), 2s);
        ASSERT_TRUE(impatient.Create("Kestrow.Orders").has_created());
        ASSERT_FALSE(impatient.Login("alice", "secret").has_error());
        auto lost = std::async(std::launch::async, [&impatient, &request] {
            try {
                return impatient.Call(request).has_apply_reply();
            } catch (const std::exception&) {
                return false;
            }
        });
        EXPECT_FALSE(lost.get()) << "the call ran out of time";
        lock.Release();
    }
    // Sent again at once, perhaps while the first run still ends.
    const v1::ServerMessage again = Session()->Call(request);
    ASSERT_TRUE(again.has_apply_reply()) << again.DebugString();
    EXPECT_EQ(again.apply_reply().error_count(), 0);
    EXPECT_EQ(Notes(), "1:50 2:6 4:1");
    const v1::ServerMessage third = Session()->Call(request);
    ASSERT_TRUE(third.has_apply_reply()) << third.DebugString();
    EXPECT_TRUE(third.apply_reply().remembered());
    EXPECT_EQ(Notes(), "1:50 2:6 4:1");
}

// A client process killed during its named apply gets nothing committed; the same request sent
// again then runs (a rolled-back outcome is not remembered) and is taken once.
TEST_F(ApplyMemoryTest, AKilledClientsApplySentAgainRunsOnce) {
    const v1::ClientMessage request = Request("killed-1");
    const std::string requestFile = folder_.Write("request.bin", request.SerializeAsString());
    // The applying client creates its object without a login.
    ASSERT_TRUE(KillClientDuringApply(target_, requestFile, db_.Path()));
    EXPECT_TRUE(LogSays(*server_, "the client left during the apply", 10s)) << server_->Stderr();
    EXPECT_EQ(Notes(), "1:5 2:6");
    const v1::ServerMessage again = Session("")->Call(request);
    ASSERT_TRUE(again.has_apply_reply()) << again.DebugString();
    EXPECT_FALSE(again.apply_reply().remembered());
    EXPECT_EQ(Notes(), "1:50 2:6 4:1");
}

// The memory itself: bounded, oldest first; a running name makes its repeat wait for the outcome;
// a rolled-back or failed run is forgotten.
TEST(ApplyMemory, RemembersRecentOutcomesAndForgetsWhatCommittedNothing) {
    TApplyMemory memory(2);
    const auto never = [] { return false; };
    v1::ApplyUpdatesReply taken;
    taken.set_error_count(1);
    for (const char* name : {"a", "b", "c"}) memory.Begin(name, "d", never)->Remember(taken);
    EXPECT_EQ(memory.Size(), 2u);
    EXPECT_EQ(memory.Begin("a", "d", never)->Remembered(), nullptr) << "the oldest went first";
    ASSERT_NE(memory.Begin("c", "d", never)->Remembered(), nullptr);
    EXPECT_EQ(memory.Begin("c", "d", never)->Remembered()->error_count(), 1);
    EXPECT_THROW(memory.Begin("c", "other", never), appserver::EBadDelta);

    v1::ApplyUpdatesReply rolledBack;
    rolledBack.set_rolled_back(true);
    memory.Begin("r", "d", never)->Remember(rolledBack);
    EXPECT_EQ(memory.Begin("r", "d", never)->Remembered(), nullptr);
    { const auto failed = memory.Begin("f", "d", never); }
    EXPECT_EQ(memory.Begin("f", "d", never)->Remembered(), nullptr);

    auto running = memory.Begin("w", "d", never);
    auto repeat = std::async(std::launch::async, [&memory, &never] {
        const auto turn = memory.Begin("w", "d", never);
        return turn->Remembered() != nullptr ? turn->Remembered()->error_count() : -1;
    });
    EXPECT_EQ(repeat.wait_for(200ms), std::future_status::timeout) << "the repeat waits";
    running->Remember(taken);
    EXPECT_EQ(repeat.get(), 1);

    // A waiting repeat whose client leaves stops waiting.
    auto held = memory.Begin("g", "d", never);
    EXPECT_THROW(memory.Begin("g", "d", [] { return true; }), appserver::EClientGone);
}

}  // namespace
}  // namespace kestrow::testing
