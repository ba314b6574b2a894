// The connection settings of a MariaDB alias, as Connector/C takes them.
#pragma once

#include <mysql.h>

#include <string>

#include "sources/engine/aliases.h"

namespace kestrow {

class TMariaDbOptions {
  public:
    // Reads the alias: SERVER NAME, PORT, DATABASE NAME, SOCKET, and the lower-case client
    // options of an option file's [client] group that the library has (ssl-mode, ssl-ca,
    // ssl-capath, ssl-cert, ssl-key, ssl-cipher, ssl-crl, ssl-crlpath, ssl-verify-server-cert,
    // tls-version, connect-timeout, read-timeout, write-timeout, compress, default-auth,
    // plugin-dir, init-command, max-allowed-packet). Any other lower-case key, a value the
    // option does not take or a NUL byte throws EDatabaseError naming the key.
    explicit TMariaDbOptions(const TAlias& alias);
    TMariaDbOptions(const TMariaDbOptions&) = delete;
    TMariaDbOptions& operator=(const TMariaDbOptions&) = delete;
    ~TMariaDbOptions();

    // Connects as `user` with `password`; without a password the user's option files
    // ([client] group) may give one. The handle comes back connected, or EDBEngineError.
    MYSQL* Connect(const std::string& user, const std::string& password);

  private:
    MYSQL* conn_;
    std::string host_, socket_, database_;
    unsigned port_ = 0;
};

}  // namespace kestrow
