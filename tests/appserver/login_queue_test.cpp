// Turns of password checks: the address of a peer, and a full queue of one address that refuses
// its next login while another address still waits for its turn.
#include "appserver/login_queue.h"

#include <gtest/gtest.h>

#include <future>

namespace kestrow::testing {
namespace {

using appserver::ELoginBusy;
using appserver::PeerAddress;
using appserver::TLoginQueue;

TEST(LoginQueueTest, PeerAddressLeavesOutThePort) {
    const struct {
        const char* peer;
        const char* address;
    } cases[] = {
        {"ipv4:127.0.0.1:5555", "ipv4:127.0.0.1"},
        {"ipv6:[::1]:443", "ipv6:[::1]"},
        {"ipv6:[::1]", "ipv6:[::1]"},
        {"unix:/run/user/1000/kestrow/x.sock", "unix:/run/user/1000/kestrow/x.sock"},
        {"unix:", "unix:"},
    };
    for (const auto& c : cases) EXPECT_EQ(PeerAddress(c.peer), c.address) << c.peer;
}

TEST(LoginQueueTest, FullAddressIsRefusedAndAnotherStillGetsItsTurn) {
    TLoginQueue queue(1, 1);
    std::future<void> other;
    {
        const TLoginQueue::TTurn turn = queue.Wait("ipv4:10.0.0.1");
        EXPECT_THROW(queue.Wait("ipv4:10.0.0.1"), ELoginBusy);
        other = std::async(std::launch::async, [&queue] {
            const TLoginQueue::TTurn mine = queue.Wait("ipv4:10.0.0.2");
        });
        EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "one check at a time";
    }
    EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Its turn given back, the first address may wait again.
    EXPECT_NO_THROW(queue.Wait("ipv4:10.0.0.1"));
}

}  // namespace
}  // namespace kestrow::testing
