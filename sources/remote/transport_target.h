// Where a network transport connects: the gRPC target for a computer name and port, and whether
// the connection must be TLS. Plain TCP is only for loopback; every other address gets TLS.
#pragma once

#include <string>

namespace kestrow {

struct TChannelTarget {
    std::string uri;        // the gRPC target ("ipv4:10.0.0.7:211", "dns:///dbhost:211", ...)
    bool secure = true;     // TLS with the server's certificate verified
    std::string tlsName;    // the name the certificate must carry when not the target's own
    std::string peer;       // for messages: "10.0.0.7:211", "dbhost:211"
};

// A name of digits and dots only (the empty name too) is an address; any other a host name.
bool IsAddressName(const std::string& computerName);

// 127.0.0.0/8, ::1 and "localhost" (letter case ignored).
bool IsLoopbackName(const std::string& computerName);

// Sockets: one computer, by address or host name. An empty name throws ETransportError
// "No address specified".
TChannelTarget SocketsTarget(const std::string& computerName, int port);

// OLEnterprise: one host name standing for several addresses, or names separated by commas, all
// on the same port; gRPC takes the first that answers. TLS unless every name is loopback.
TChannelTarget EnterpriseTarget(const std::string& computerName, int port);

}  // namespace kestrow
