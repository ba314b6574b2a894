// Serving: the listeners, the local-activation sockets, the "listening on" lines, the idle end and
// the clean stop on SIGTERM or SIGINT.
#pragma once

#include <optional>
#include <string>

#include "appserver/config.h"
#include "appserver/listen_address.h"

namespace kestrow::appserver {

struct TServeOptions {
    std::optional<TListenAddress> listen;
    std::string certFile;  // both or neither
    std::string keyFile;
};

// Checks the options against the rule for plain TCP; throws EInvalidOp with the reason.
void CheckServeOptions(const TServeOptions& options);

// Serves until stopped (with --listen) or idle (without). Returns the exit code.
int Serve(const TServerConfig& config, const TServeOptions& options);

}  // namespace kestrow::appserver
