// The forms the application-server interface takes on a server object:
//  - direct: the object offers IAppServer, or is driven late-bound by the same operations
//    (ForceAppServer on a dispatch-only object);
//  - provider emulation: an older server with "GetProviderNames", "GetProvider" and one IProvider
//    object per provider, to which record requests and updates go.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "sources/remote/app_server.h"
#include "sources/remote/midas_connection.h"

namespace kestrow {

std::unique_ptr<TAppServer> MakeDirectAppServer(TMidasConnection& connection);
std::unique_ptr<TAppServer> MakeProviderServerEmulation(TMidasConnection& connection);

}  // namespace kestrow
