// Logins remembered after an argon2id check: a repeated right login is known without a new check;
// anything else (a wrong password, another user, an expired or evicted entry) takes the whole way.
// Over the wire, a wrong password after a right one still fails after the delay.
#include <gtest/gtest.h>

#include <chrono>

#include "appserver/password.h"
#include "server_fixture.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;
using appserver::TLoginCache;
using appserver::TPasswordChecker;

TEST(LoginCacheTest, OnlyTheSameUserHashAndPasswordAreRecalled) {
    TLoginCache cache(10min, 10);
    cache.Remember("alice", "$hash1", "secret");
    EXPECT_TRUE(cache.Recall("alice", "$hash1", "secret"));
    const struct {
        const char* user;
        const char* hash;
        const char* password;
    } others[] = {
        {"alice", "$hash1", "Secret"},   // another password
        {"alice", "$hash1", "secret "},  // one byte longer
        {"bob", "$hash1", "secret"},     // another user
        {"alice", "$hash2", "secret"},   // the user's hash was changed
        {"alices", "ecret", "$hash1"},   // the same bytes cut elsewhere
        {"alice$hash1", "", "secret"},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(std::string(o.user) + "|" + o.hash + "|" + o.password);
        EXPECT_FALSE(cache.Recall(o.user, o.hash, o.password));
    }
    // Another cache (another server run) has another key: nothing carries over.
    TLoginCache other(10min, 10);
    EXPECT_FALSE(other.Recall("alice", "$hash1", "secret"));
}

TEST(LoginCacheTest, EntriesExpireAndTheSizeIsBounded) {
    TLoginCache expired(0s, 10);
    expired.Remember("alice", "$h", "secret");
    EXPECT_FALSE(expired.Recall("alice", "$h", "secret"));
    EXPECT_EQ(expired.Size(), 0u) << "an expired entry is dropped when met";

    TLoginCache small(10min, 2);
    small.Remember("a", "$h", "1");
    small.Remember("b", "$h", "2");
    small.Remember("c", "$h", "3");  // the oldest makes room
    EXPECT_EQ(small.Size(), 2u);
    EXPECT_FALSE(small.Recall("a", "$h", "1"));
    EXPECT_TRUE(small.Recall("b", "$h", "2"));
    EXPECT_TRUE(small.Recall("c", "$h", "3"));

    TLoginCache none(10min, 0);
    none.Remember("a", "$h", "1");
    EXPECT_FALSE(none.Recall("a", "$h", "1"));
}

TEST(LoginCacheTest, ARepeatedLoginSkipsTheArgon2idCheckAndAWrongOneDoesNot) {
    TPasswordChecker checker;
    const std::string hash = appserver::HashPassword("secret", appserver::TPasswordCost::Minimal);
    const std::string other = appserver::HashPassword("other", appserver::TPasswordCost::Minimal);
    EXPECT_TRUE(checker.Check("alice", &hash, "secret"));
    EXPECT_EQ(checker.Verifications(), 1);
    EXPECT_TRUE(checker.Check("alice", &hash, "secret"));
    EXPECT_EQ(checker.Verifications(), 1) << "the second login must come from the cache";

    const struct {
        const char* user;
        const std::string* hash;
        const char* password;
    } refused[] = {
        {"alice", &hash, "wrong"},
        {"alice", &hash, ""},
        {"nobody", nullptr, "secret"},  // unknown user: checked against a stand-in
        {"alice", &other, "secret"},
    };
    long expected = 1;
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.user) + "/" + r.password);
        EXPECT_FALSE(checker.Check(r.user, r.hash, r.password, &other));
        EXPECT_EQ(checker.Verifications(), ++expected) << "a miss takes the argon2id check";
    }
    // A failed login forgets nothing and remembers nothing.
    EXPECT_TRUE(checker.Check("alice", &hash, "secret"));
    EXPECT_FALSE(checker.Check("alice", &hash, "wrong"));
    EXPECT_EQ(checker.Verifications(), expected + 1);
}

TEST(LoginCacheTest, AWrongPasswordAfterARightOneStillFailsAfterTheDelay) {
    TServerFolder folder;
    const auto server =
        folder.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=required\n") +
                         "[user Kestrow.Orders/alice]\nPASSWORD=" + SecretHash() + "\n",
                     {"--listen", "127.0.0.1:0"}, "LOGIN DELAY MS=300\n");
    const std::string target = "127.0.0.1:" + std::to_string(server->Port());
    for (int i = 0; i < 2; ++i) {
        TBrokerStream stream(target);
        ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
        const v1::ServerMessage right = stream.Login("alice", "secret");
        EXPECT_FALSE(right.has_error()) << right.DebugString();
        EXPECT_TRUE(stream.ProviderNames().has_result());
    }
    TBrokerStream stream(target);
    ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
    const auto started = std::chrono::steady_clock::now();
    const v1::ServerMessage wrong = stream.Login("alice", "secreT");
    const auto spent = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(wrong.error().code(), v1::ERROR_LOGIN_FAILED);
    EXPECT_EQ(wrong.error().message(), "Invalid user name or password");
    EXPECT_GE(spent, 300ms);
    EXPECT_EQ(stream.ProviderNames().error().code(), v1::ERROR_NOT_LOGGED_IN);
    EXPECT_EQ(server->Stderr().find("secret"), std::string::npos) << "no password in the log";
}

}  // namespace
}  // namespace kestrow::testing
