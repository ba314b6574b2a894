#include "sources/remote/transport_target.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

#include "sources/remote/remote_errors.h"
#include "sources/remote/same_text.h"

namespace kestrow {

namespace {

// Blanks are only spaces and tabs, so "  dbhost \t" gives "dbhost". An all-blank piece gives "",
// which EnterpriseTarget then skips.
std::string TrimmedOfBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Any colon marks an IPv6 literal, and such a name is never resolved.
bool IsIpv6Literal(const std::string& name) { return name.find(':') != std::string::npos; }

// "host:port", with brackets around an IPv6 literal.
std::string HostPort(const std::string& name, int port) {
    const std::string host = IsIpv6Literal(name) ? "[" + name + "]" : name;
    return host + ":" + std::to_string(port);
}

// One computer name as a gRPC target of its own.
std::string SingleUri(const std::string& name, int port) {
    if (IsAddressName(name)) return "ipv4:" + HostPort(name, port);
    if (IsIpv6Literal(name)) return "ipv6:" + HostPort(name, port);
    return "dns:///" + HostPort(name, port);
}

// The addresses of a name: IPv4 ones as dotted text, IPv6 ones with a colon.
void AppendAddresses(const std::string& name, std::vector<std::string>& addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A name that does not resolve adds nothing. EnterpriseTarget throws only when no name yields
    // any address.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        // The buffer is sized for the longer IPv6 text, so IPv4 fits too. Entries of other
        // families are skipped.
        char text[INET6_ADDRSTRLEN] = {};
        if (entry->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            addresses.push_back(text);
        } else if (entry->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            addresses.push_back(text);
        }
    }
    freeaddrinfo(found);
}

}  // namespace

bool IsAddressName(const std::string& computerName) {
    return std::all_of(computerName.begin(), computerName.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool IsLoopbackName(const std::string& computerName) {
    if (SameText(computerName, "localhost")) return true;
    in_addr v4{};
    if (inet_pton(AF_INET, computerName.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, computerName.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

TChannelTarget SocketsTarget(const std::string& computerName, int port) {
    if (computerName.empty()) throw ETransportError("No address specified");
    TChannelTarget target;
    target.uri = SingleUri(computerName, port);
    // Only a loopback name may use plain TCP.
    target.secure = !IsLoopbackName(computerName);
    target.peer = HostPort(computerName, port);
    return target;
}

TChannelTarget EnterpriseTarget(const std::string& computerName, int port) {
    std::vector<std::string> names;
    std::string rest = computerName;
    // Splits on commas, trimming each piece and dropping empty ones: "a, ,b" gives the names a and
    // b.
    for (;;) {
        const auto comma = rest.find(',');
        std::string name = TrimmedOfBlanks(rest.substr(0, comma));
        if (!name.empty()) names.push_back(std::move(name));
        if (comma == std::string::npos) break;
        rest.erase(0, comma + 1);
    }
    if (names.empty()) throw ETransportError("No address specified");

    TChannelTarget target;
    // A mix such as "localhost,dbhost" still gets TLS.
    target.secure = !std::all_of(names.begin(), names.end(), IsLoopbackName);
    if (names.size() == 1) {
        target.uri = SingleUri(names.front(), port);
        target.peer = HostPort(names.front(), port);
        return target;
    }
    // Several names: one list of all their addresses, tried in order by pick_first.
    std::vector<std::string> addresses;
    for (const std::string& name : names) {
        // Dotted IPv4 names also go through getaddrinfo, which returns a numeric address as it is.
        if (IsIpv6Literal(name))
            addresses.push_back(name);
        else
            AppendAddresses(name, addresses);
    }
    if (addresses.empty())
        throw ETransportError("Cannot find the addresses of " + computerName);
    // One target holds one address family: with IPv6 among them, IPv4 ones go IPv4-mapped.
    const bool allIpv4 = std::none_of(addresses.begin(), addresses.end(), IsIpv6Literal);
    target.uri = allIpv4 ? "ipv4:" : "ipv6:";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) target.uri += ',';
        const std::string& address = addresses[i];
        target.uri += HostPort(allIpv4 || IsIpv6Literal(address) ? address : "::ffff:" + address, port);
    }
    // The certificate of whichever server answers has to carry the first name.
    if (target.secure) target.tlsName = names.front();
    target.peer = computerName;
    return target;
}

}  // namespace kestrow
