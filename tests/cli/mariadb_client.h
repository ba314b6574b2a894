// The mariadb client of the tests that load scripts into the MariaDB test server.
#pragma once

#include <string>

#include "sources/engine/mariadb/mariadb_test_server.h"
#include "support/run_program.h"

namespace kestrow::testing {

// The mariadb client as root over the socket to the test database, with more options.
inline std::string MariaDbClient(const TMariaDbTestServer& server, const std::string& options) {
    return "mariadb --no-defaults --socket=" + ShellQuote(server.socket) + " -uroot " + options +
           " " + ShellQuote(server.database);
}

}  // namespace kestrow::testing
