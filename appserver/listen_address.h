// The address of --listen: HOST:PORT, with an IPv6 address in brackets ("[::1]:0").
#pragma once

#include <string>

namespace kestrow::appserver {

struct TListenAddress {
    std::string host;  // as given, brackets removed
    int port = 0;      // 0: a free port chosen when binding

    // The form gRPC takes ("127.0.0.1:0", "[::1]:0").
    std::string ForGrpc() const;
    // The form of the "listening on" line, with the port that was bound.
    std::string Shown(int boundPort) const;
};

// Throws EInvalidOp for a text that is not HOST:PORT with a port from 0 to 65535.
TListenAddress ParseListenAddress(const std::string& text);

// 127.0.0.0/8, ::1 (also IPv4-mapped loopback) and "localhost".
bool IsLoopbackHost(const std::string& host);

}  // namespace kestrow::appserver
