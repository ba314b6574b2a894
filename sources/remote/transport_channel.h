// gRPC channels of the transports: one channel (and its own connection) per connect.
#pragma once

#include <grpcpp/grpcpp.h>

#include <filesystem>
#include <memory>

#include "sources/remote/transport_target.h"

namespace kestrow {

// A network channel: TLS verifying the server's certificate against `caFile` when given, else
// against the system's trust store; plain TCP when the target allows it. Addresses are taken
// in order, the first that answers (pick_first).
std::shared_ptr<grpc::Channel> MakeNetworkChannel(const TChannelTarget& target,
                                                  const std::filesystem::path& caFile);

// A channel over a local Unix socket.
std::shared_ptr<grpc::Channel> MakeLocalChannel(const std::filesystem::path& socket);

}  // namespace kestrow
