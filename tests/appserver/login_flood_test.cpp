// A flood of wrong logins does not lock a real user out: the password checks are shared fairly
// between the addresses logins come from, and each address may have only a few waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server_fixture.h"

namespace kestrow::testing {
namespace {

using namespace std::chrono_literals;

// Streams that guess the password of alice over and over until stopped.
class TFlood {
  public:
    TFlood(const std::string& target, int streams) {
        for (int a = 0; a < streams; ++a) {
            attackers_.emplace_back([this, target, a] { Guess(target, a); });
        }
    }
    ~TFlood() { Stop(); }

    void Stop() {
        stop_ = true;
        for (std::thread& attacker : attackers_) attacker.join();
        attackers_.clear();
    }

    std::atomic<int> attempts{0}, wrongAnswers{0};

  private:
    void Guess(const std::string& target, int a) {
        try {
            TBrokerStream stream(target, grpc::InsecureChannelCredentials(), 300s);
            if (!stream.Create("Kestrow.Orders").has_created()) return;
            while (!stop_) {
                const v1::ServerMessage reply = stream.Login("alice", "guess" + std::to_string(a));
                ++attempts;
                wrongAnswers += reply.error().code() == v1::ERROR_LOGIN_FAILED;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "attacker " << a << ": " << e.what();
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> attackers_;
};

std::chrono::steady_clock::duration TimeOfLogin(TBrokerStream& stream, const std::string& password,
                                                v1::ServerMessage& reply) {
    const auto started = std::chrono::steady_clock::now();
    reply = stream.Login("alice", password);
    return std::chrono::steady_clock::now() - started;
}

long Ms(std::chrono::steady_clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

TEST(LoginFloodTest, RealUserLogsInWhileManyStreamsOfAnotherAddressGuessWrong) {
    TServerFolder folder;
    // A hash of the cost real users have, so that each check takes its real time.
    const std::string hash = appserver::HashPassword("secret");
    const auto server = folder.Start(
        ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=required\n") +
            "[user Kestrow.Orders/alice]\nPASSWORD=" + hash + "\n",
        {"--listen", "127.0.0.1:0"}, "LOGIN DELAY MS=200\nMAX SESSIONS PER CONNECTION=200\n");
    ASSERT_FALSE(server->SocketPaths().empty());
    // The flood comes through the local socket, the real user over TCP: two addresses.
    const std::string tcp = "127.0.0.1:" + std::to_string(server->Port());
    TBrokerStream user(tcp, grpc::InsecureChannelCredentials(), 300s);
    ASSERT_TRUE(user.Create("Kestrow.Orders").has_created());
    // What one check and the delay take on this machine now: a wrong login alone.
    v1::ServerMessage reply;
    const auto alone = TimeOfLogin(user, "wrong", reply);
    ASSERT_EQ(reply.error().code(), v1::ERROR_LOGIN_FAILED);

    constexpr int kAttackers = 150;
    TFlood flood("unix:" + server->SocketPaths().front(), kAttackers);
    const auto waitEnd = std::chrono::steady_clock::now() + 60s;
    while (flood.attempts < 8 && std::chrono::steady_clock::now() < waitEnd)
        std::this_thread::sleep_for(50ms);
    // Unfair checks would put the real login behind most of the 150 guesses.
    const auto during = TimeOfLogin(user, "secret", reply);
    flood.Stop();

    EXPECT_FALSE(reply.has_error()) << reply.DebugString();
    std::cout << "a wrong login alone took " << Ms(alone) << " ms, the real login during "
              << flood.attempts.load() << " wrong ones " << Ms(during) << " ms\n";
    EXPECT_LT(during, 5 * alone + 2s);
    EXPECT_EQ(flood.wrongAnswers.load(), flood.attempts.load()) << "every guess is refused";
    EXPECT_NE(server->Stderr().find("not checked: too many logins of unix:"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::testing
