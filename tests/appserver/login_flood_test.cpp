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
    const std::string flood = "unix:" + server->SocketPaths().front();
    const std::string tcp = "127.0.0.1:" + std::to_string(server->Port());

    constexpr int kAttackers = 150;
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0}, wrongAnswers{0};
    std::vector<std::thread> attackers;
    for (int a = 0; a < kAttackers; ++a) {
        attackers.emplace_back([&, a] {
            try {
                TBrokerStream stream(flood, grpc::InsecureChannelCredentials(), 120s);
                if (!stream.Create("Kestrow.Orders").has_created()) return;
                while (!stop) {
                    const v1::ServerMessage reply =
                        stream.Login("alice", "guess" + std::to_string(a));
                    ++attempts;
                    wrongAnswers += reply.error().code() == v1::ERROR_LOGIN_FAILED;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "attacker " << a << ": " << e.what();
                ++attempts;
            }
        });
    }
    while (attempts < kAttackers) std::this_thread::sleep_for(50ms);

    TBrokerStream user(tcp, grpc::InsecureChannelCredentials(), 120s);
    ASSERT_TRUE(user.Create("Kestrow.Orders").has_created());
    const auto started = std::chrono::steady_clock::now();
    const v1::ServerMessage login = user.Login("alice", "secret");
    const auto took = std::chrono::steady_clock::now() - started;
    stop = true;
    for (std::thread& attacker : attackers) attacker.join();

    EXPECT_FALSE(login.has_error()) << login.DebugString();
    std::cout << "the real login took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms during " << attempts.load() << " wrong logins\n";
    EXPECT_LT(took, 5s);
    EXPECT_EQ(wrongAnswers.load(), attempts.load()) << "every guess is refused";
    EXPECT_NE(server->Stderr().find("not checked: too many logins of unix:"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::testing
