/*
 * Parses the --listen address, gives it back in the HOST:PORT form gRPC takes, with brackets
 * around an IPv6 host, and tells whether a host is loopback.
 */
#include "appserver/listen_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

#include "appserver/text_util.h"
#include "generate/errors.h"

namespace kestrow::appserver {

TListenAddress ParseListenAddress(const std::string& text) {
    // Splitting at the last colon leaves an IPv6 host's colons in the host part; colon 0 (an empty
    // host) is refused, which keeps front() below valid.
    const auto colon = text.rfind(':');
    const auto bad = [&text]() {
        return EInvalidOp("--listen takes HOST:PORT (a port from 0 to 65535), not '" + text + "'");
    };
    if (colon == std::string::npos || colon == 0) throw bad();
    TListenAddress address;
    address.host = text.substr(0, colon);
    if (address.host.front() == '[') {
        if (address.host.size() < 3 || address.host.back() != ']') throw bad();
        address.host = address.host.substr(1, address.host.size() - 2);
    } else if (address.host.find(':') != std::string::npos) {
        throw bad();  // an IPv6 address needs its brackets
    }
    const std::string port = text.substr(colon + 1);
    const char* end = port.data() + port.size();
    // from_chars takes no '+' or blanks; ptr != end refuses trailing text such as "80x", and "-1"
    // parses but fails the range test.
    const auto [ptr, ec] = std::from_chars(port.data(), end, address.port);
    if (port.empty() || ec != std::errc() || ptr != end || address.port < 0 ||
        address.port > 65535) {
        throw bad();
    }
    return address;
}

bool IsLoopbackHost(const std::string& host) {
    if (EqualIgnoringCase(host, "localhost")) return true;
    in_addr v4{};
    // s_addr is in network order, so ntohl puts the first octet in the top byte: any 127.x.y.z
    // gives 127.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        // In ::ffff:a.b.c.d the IPv4 address fills the last four bytes, so byte 12 is its first
        // octet.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string TListenAddress::ForGrpc() const {
    return Shown(port);
}

std::string TListenAddress::Shown(int boundPort) const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(boundPort);
}

}  // namespace kestrow::appserver
