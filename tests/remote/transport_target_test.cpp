// Where the network transports connect: the address/host rule and the choice of TLS.
#include "sources/remote/transport_target.h"

#include <gtest/gtest.h>

#include "sources/remote/remote_errors.h"

namespace kestrow {
namespace {

// One expected outcome: the computer text given, the channel URI it should yield, and whether that
// channel should use TLS.
struct TTargetCase {
    const char* computer;
    const char* uri;
    bool secure;
};

TEST(TransportTargetTest, SocketsTellAddressesFromHostNamesAndUseTlsOffLoopback) {
    const TTargetCase cases[] = {
        {"10.0.0.7", "ipv4:10.0.0.7:211", true},
        {"127.0.0.1", "ipv4:127.0.0.1:211", false},
        {"127.9.8.7", "ipv4:127.9.8.7:211", false},
        {"128.0.0.1", "ipv4:128.0.0.1:211", true},
        {"dbhost", "dns:///dbhost:211", true},
        {"db-1", "dns:///db-1:211", true},
        {"10.0.0.x", "dns:///10.0.0.x:211", true},
        {"localhost", "dns:///localhost:211", false},
        {"LocalHost", "dns:///LocalHost:211", false},
        {"localhost.example.org", "dns:///localhost.example.org:211", true},
        {"::1", "ipv6:[::1]:211", false},
        {"fe80::1", "ipv6:[fe80::1]:211", true},
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(c.computer);
        const TChannelTarget target = SocketsTarget(c.computer, 211);
        EXPECT_EQ(target.uri, c.uri);
        EXPECT_EQ(target.secure, c.secure);
        // In every case here the sockets target leaves the TLS name empty.
        EXPECT_TRUE(target.tlsName.empty());
    }
}

TEST(TransportTargetTest, AddressNamesAreDigitsAndDotsOnly) {
    // The empty text passes, since it holds no character but digits and dots.
    EXPECT_TRUE(IsAddressName(""));
    EXPECT_TRUE(IsAddressName("10.0.0.7"));
    EXPECT_TRUE(IsAddressName("300.1"));  // still an address, however wrong
    EXPECT_FALSE(IsAddressName("10.0.0.x"));
    EXPECT_FALSE(IsAddressName(" 10.0.0.7"));
    EXPECT_FALSE(IsAddressName("::1"));
}

// Sockets are checked with the empty text only; the enterprise target also takes a list of blanks
// and commas, such as " , ,", as giving no address.
TEST(TransportTargetTest, NoComputerIsNoAddress) {
    for (const char* computer : {"", " , ,"}) {
        SCOPED_TRACE(computer);
        if (*computer == '\0') {
            try {
                SocketsTarget(computer, 211);
                FAIL() << "no error";
            } catch (const ETransportError& e) {
                EXPECT_EQ(e.Message(), "No address specified");
            }
        }
        try {
            EnterpriseTarget(computer, 211);
            FAIL() << "no error";
        } catch (const ETransportError& e) {
            EXPECT_EQ(e.Message(), "No address specified");
        }
    }
}

TEST(TransportTargetTest, EnterpriseGivesGrpcEveryAddressInOrder) {
    const TTargetCase cases[] = {
        {"dbhost", "dns:///dbhost:5000", true},
        {"localhost", "dns:///localhost:5000", false},
        {"127.0.0.2, 127.0.0.3", "ipv4:127.0.0.2:5000,127.0.0.3:5000", false},
        {"127.0.0.2,10.0.0.7", "ipv4:127.0.0.2:5000,10.0.0.7:5000", true},
        {"::1,127.0.0.1", "ipv6:[::1]:5000,[::ffff:127.0.0.1]:5000", false},
    };
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(c.computer);
        const TChannelTarget target = EnterpriseTarget(c.computer, 5000);
        EXPECT_EQ(target.uri, c.uri);
        EXPECT_EQ(target.secure, c.secure);
    }
    // Under TLS with several names, the certificate must carry the first.
    EXPECT_EQ(EnterpriseTarget("127.0.0.2,10.0.0.7", 5000).tlsName, "127.0.0.2");
}

}  // namespace
}  // namespace kestrow
