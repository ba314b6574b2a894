// What a client sends reaches the server's log escaped and cut: no control byte of it reaches the
// terminal, and a huge user name takes a line of a few hundred bytes.
#include <gtest/gtest.h>

#include "appserver/log_text.h"
#include "server_fixture.h"

namespace kestrow::testing {
namespace {

using appserver::LoggedText;

TEST(LogTextTest, ClientTextIsQuotedEscapedAndCut) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        std::size_t limit;
        std::string logged;
    } cases[] = {
        {"alice", 200, "'alice'"},
        {"\x1b[2Jx\0y\x7f"s, 200, "'\\x1b[2Jx\\x00y\\x7f'"},
        {"tab\tnew\nline\r", 200, "'tab\\x09new\\x0aline\\x0d'"},
        {"a\\x1b", 200, "'a\\\\x1b'"},  // a backslash the client wrote is not an escape
        {"Jos\xc3\xa9 \xe2\x82\xac", 200, "'Jos\xc3\xa9 \xe2\x82\xac'"},  // UTF-8 stays
        {"\xc2\x9b" "31m", 200, "'\\xc2\\x9b31m'"},                     // a C1 control (CSI)
        {"\xff\xc3(\xed\xa0\x80", 200, "'\\xff\\xc3(\\xed\\xa0\\x80'"},  // no UTF-8
        {std::string(1000, 'x'), 5, "'xxxxx...' (1000 bytes)"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "'\xc3\xa9\xc3\xa9...' (6 bytes)"},  // cut between
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(LoggedText(c.text, c.limit), c.logged);
    }
}

TEST(LogTextTest, HostileUserNameReachesTheLogEscapedAndShort) {
    TServerFolder folder;
    const auto server =
        folder.Start(ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=required\n") +
                     "[user Kestrow.Orders/alice]\nPASSWORD=" + SecretHash() + "\n");
    TBrokerStream stream("127.0.0.1:" + std::to_string(server->Port()));
    ASSERT_TRUE(stream.Create("Kestrow.Orders").has_created());
    std::string user = std::string("\x1b]0;owned\x07\x1b[2J", 14) + std::string(1, '\0') + "\x7f";
    user += std::string(5 << 20, 'u');
    EXPECT_EQ(stream.Login(user, "x").error().code(), v1::ERROR_LOGIN_FAILED);
    EXPECT_EQ(stream.Create(std::string("\x1b[31mred", 8)).error().code(),
              v1::ERROR_BAD_REQUEST);  // the object exists already: nothing logged of it
    TBrokerStream other("127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_EQ(other.Create(std::string("\x1b[31m", 5) + std::string(1 << 20, 'c')).error().code(),
              v1::ERROR_UNKNOWN_CLASS);

    const std::string log = server->Stderr();
    EXPECT_LT(log.size(), 8000u) << "bytes of log";
    for (char c : log) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte >= 0x20 || c == '\n') << "a control byte in the log: " << int(byte);
        ASSERT_NE(byte, 0x7f) << "DEL in the log";
    }
    EXPECT_NE(log.find("login failed for user '\\x1b]0;owned\\x07\\x1b[2J\\x00\\x7fuuu"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("...' (5242896 bytes)"), std::string::npos) << log;
    EXPECT_NE(log.find("no class '\\x1b[31mccc"), std::string::npos) << log;
}

}  // namespace
}  // namespace kestrow::testing
