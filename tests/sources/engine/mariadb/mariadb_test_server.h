// The throwaway MariaDB server the tests run against (scripts/mariadb_test_server.sh, started by
// ctest through the "mariadb_server" fixture; register such tests with kestrow_mariadb_tests).
//
// The server's settings come from the file named by KESTROW_TEST_MARIADB_ENV. Without it every
// helper here throws, so a test run outside that set-up fails with the reason instead of being
// skipped. KESTROW_TEST_DATABASE, when set, names the database of the test program in place of
// the shared one of the settings file.
#pragma once

#include <mysql.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "sources/engine/aliases.h"
#include "sources/engine/database.h"

namespace kestrow::testing {

struct TMariaDbTestServer {
    std::string socket;
    std::string port;  // on 127.0.0.1
    std::string user;  // owns `database`, logs in with `password`
    std::string password;
    std::string database;
};

// Reads the settings file of the running test server.
inline TMariaDbTestServer MariaDbTestServer() {
    const char* file = std::getenv("KESTROW_TEST_MARIADB_ENV");
    if (file == nullptr || *file == '\0') {
        throw std::runtime_error(
            "KESTROW_TEST_MARIADB_ENV is not set: MariaDB tests run through ctest, which starts "
            "the test server (scripts/mariadb_test_server.sh)");
    }
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(std::string("cannot read the MariaDB test server settings ") +
                                 file + ": is the server running (ctest fixture mariadb_server)?");
    }
    TMariaDbTestServer server;
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "MARIADB_SOCKET") server.socket = value;
        if (key == "MARIADB_PORT") server.port = value;
        if (key == "KESTROW_TEST_MARIADB_USER") server.user = value;
        if (key == "KESTROW_TEST_MARIADB_PASSWORD") server.password = value;
        if (key == "KESTROW_TEST_MARIADB_DATABASE") server.database = value;
    }
    if (server.socket.empty() || server.port.empty() || server.user.empty() ||
        server.password.empty() || server.database.empty()) {
        throw std::runtime_error(std::string("incomplete MariaDB test server settings in ") + file);
    }
    if (const char* own = std::getenv("KESTROW_TEST_DATABASE"); own != nullptr && *own != '\0')
        server.database = own;
    return server;
}

// The alias "MDB" for the test database over the loopback port, logging in as the test user.
inline TAlias MariaDbTestAlias(const TMariaDbTestServer& server = MariaDbTestServer()) {
    TAlias alias;
    alias.name = "MDB";
    alias.params = {{"DRIVER", "MARIADB"},
                    {"SERVER NAME", "127.0.0.1"},
                    {"PORT", server.port},
                    {"DATABASE NAME", server.database},
                    {"USER NAME", server.user}};
    return alias;
}

// Points `database` at the alias "MDB", logging in as the test user.
inline void UseMariaDbTestLogin(TDatabase& database, const TMariaDbTestServer& server) {
    database.SetAliasName("MDB");
    database.SetOnLogin([server](const std::string&, std::string& user, std::string& password) {
        user = server.user;
        password = server.password;
        return true;
    });
}

struct TMariaDbCloser {
    void operator()(MYSQL* conn) const { mysql_close(conn); }
};
using TMariaDbHandle = std::unique_ptr<MYSQL, TMariaDbCloser>;

// A connection as root over the socket to the test database, taking several statements a text.
inline TMariaDbHandle MariaDbConnectAsRoot(const TMariaDbTestServer& server = MariaDbTestServer()) {
    TMariaDbHandle conn(mysql_init(nullptr));
    mysql_optionsv(conn.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (mysql_real_connect(conn.get(), nullptr, "root", nullptr, server.database.c_str(), 0,
                           server.socket.c_str(), CLIENT_MULTI_STATEMENTS) == nullptr) {
        throw std::runtime_error(std::string("cannot connect to the MariaDB test server as root: ") +
                                 mysql_error(conn.get()));
    }
    return conn;
}

// Runs SQL (one or more statements) as root in the test database, in the session time zone
// +00:00. Returns the first column of the first row of the last result ("" when there is none,
// "NULL" for a null). Throws with the server's message when a statement fails.
inline std::string MariaDbExecAsRoot(const std::string& sql) {
    TMariaDbHandle conn = MariaDbConnectAsRoot();
    const std::string text = "SET time_zone = '+00:00';\n" + sql;
    if (mysql_real_query(conn.get(), text.data(), text.size()) != 0) {
        throw std::runtime_error("SQL failed on the MariaDB test server: " +
                                 std::string(mysql_error(conn.get())) + " in: " + sql);
    }
    std::string first;
    do {
        if (MYSQL_RES* result = mysql_store_result(conn.get())) {
            MYSQL_ROW row = mysql_fetch_row(result);
            first.clear();
            if (row != nullptr && mysql_num_fields(result) > 0) {
                first = row[0] == nullptr
                            ? "NULL"
                            : std::string(row[0], mysql_fetch_lengths(result)[0]);
            }
            mysql_free_result(result);
        }
        if (mysql_errno(conn.get()) != 0) {
            throw std::runtime_error("SQL failed on the MariaDB test server: " +
                                     std::string(mysql_error(conn.get())) + " in: " + sql);
        }
    } while (mysql_next_result(conn.get()) == 0);
    if (mysql_errno(conn.get()) != 0) {
        throw std::runtime_error("SQL failed on the MariaDB test server: " +
                                 std::string(mysql_error(conn.get())) + " in: " + sql);
    }
    return first;
}

}  // namespace kestrow::testing
