// What a failed connect means, in words a user can read: gRPC's status carries the reason in the
// words of the socket layer ("failed to connect to all addresses; last error: UNKNOWN: ...:
// Connection refused"), which the error keeps as its entry.
#pragma once

#include <grpcpp/support/status.h>

#include <string>

namespace kestrow {

// "the connection was refused", "the server's name is not known", ...; a reason not recognized
// gives "the server could not be reached".
std::string ConnectFailureText(const grpc::Status& status);

}  // namespace kestrow
