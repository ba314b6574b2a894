// Class registration files: one `<ProgID>.conf` per class, so that clients on this computer find
// the class and can start this server for it.
//
//   [class]
//   CLSID=5b1e0c6e-2f0a-4c7e-9d59-3f1f2b7d8a10
//   PROGID=Kestrow.Orders
//   APPSERVER=yes
//   COMMAND="/usr/bin/kestrow-appserver" "--config" "/home/me/orders.conf"
//   CA FILE=/home/me/ca.pem
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "appserver/config.h"

namespace kestrow::appserver {

// The folder of the user's registrations: $XDG_DATA_HOME/kestrow/classes (~/.local/share/...).
std::filesystem::path UserClassFolder();

// One argument of a COMMAND line: between double quotes, a quote inside written as \".
std::string QuoteCommandArgument(const std::string& argument);

// The text of a class's registration file; its command starts `program` with `configFile`.
std::string RegistrationText(const TClassConfig& cls, const std::filesystem::path& program,
                             const std::filesystem::path& configFile);

// Writes the registration file of every class into `folder` (created when missing), replacing
// earlier ones. Returns the files written, in configuration order.
std::vector<std::filesystem::path> WriteRegistrations(const TServerConfig& config,
                                                      const std::filesystem::path& program,
                                                      const std::filesystem::path& folder);

}  // namespace kestrow::appserver
