// The throwaway PostgreSQL server the tests run against (scripts/pg_test_server.sh, started by
// ctest through the "pg_server" fixture; register such tests with kestrow_pg_tests in CMake).
//
// The server's settings come from the file named by KESTROW_TEST_PG_ENV. Without it every helper
// here throws, so a test run outside that set-up fails with the reason instead of being skipped.
// KESTROW_TEST_DATABASE, when set, names the database of the test program in place of the shared
// one of the settings file.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "sources/engine/aliases.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"

namespace kestrow::testing {

struct TPgTestServer {
    std::string host;  // the socket folder
    std::string port;
    std::string user;  // owns `database`, logs in with `password`
    std::string password;
    std::string database;
};

// Reads the settings file of the running test server.
inline TPgTestServer PgTestServer() {
    const char* file = std::getenv("KESTROW_TEST_PG_ENV");
    if (file == nullptr || *file == '\0') {
        throw std::runtime_error(
            "KESTROW_TEST_PG_ENV is not set: PostgreSQL tests run through ctest, which starts the "
            "test server (scripts/pg_test_server.sh)");
    }
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(std::string("cannot read the PostgreSQL test server settings ") +
                                 file + ": is the server running (ctest fixture pg_server)?");
    }
    TPgTestServer server;
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "PGHOST")
            server.host = value;
        else if (key == "PGPORT")
            server.port = value;
        else if (key == "KESTROW_TEST_PG_USER")
            server.user = value;
        else if (key == "KESTROW_TEST_PG_PASSWORD")
            server.password = value;
        else if (key == "KESTROW_TEST_PG_DATABASE")
            server.database = value;
    }
    if (server.host.empty() || server.port.empty() || server.user.empty() ||
        server.password.empty() || server.database.empty()) {
        throw std::runtime_error(std::string("incomplete PostgreSQL test server settings in ") +
                                 file);
    }
    if (const char* own = std::getenv("KESTROW_TEST_DATABASE"); own != nullptr && *own != '\0')
        server.database = own;
    return server;
}

// Points `database` at the alias "PG", logging in as the test user.
inline void UsePgTestLogin(TDatabase& database, const TPgTestServer& server) {
    database.SetAliasName("PG");
    database.SetOnLogin([server](const std::string&, std::string& user, std::string& password) {
        user = server.user;
        password = server.password;
        return true;
    });
}

// The alias "PG" for the test database, logging in as the test user.
inline TAlias PgTestAlias(const TPgTestServer& server = PgTestServer()) {
    TAlias alias;
    alias.name = "PG";
    alias.params = {{"DRIVER", "POSTGRES"},
                    {"SERVER NAME", server.host},
                    {"PORT", server.port},
                    {"DATABASE NAME", server.database},
                    {"USER NAME", server.user}};
    return alias;
}

// The alias "PG" as an alias file holds it.
inline std::string PgTestAliasText(const TPgTestServer& server = PgTestServer()) {
    const TAlias alias = PgTestAlias(server);
    std::string text = "[" + alias.name + "]\n";
    for (const auto& [key, value] : alias.params) text += key + "=" + value + "\n";
    return text;
}

// A session holding the alias "PG" and a database on it logging in as the test user.
class TPgTestDatabase {
  public:
    explicit TPgTestDatabase(const TPgTestServer& server = PgTestServer())
        : session_({PgTestAlias(server)}), database_(session_) {
        UsePgTestLogin(database_, server);
    }
    TPgTestDatabase(const TPgTestDatabase&) = delete;
    TPgTestDatabase& operator=(const TPgTestDatabase&) = delete;

    TSession& Session() { return session_; }
    TDatabase& Database() { return database_; }

  private:
    TSession session_;
    TDatabase database_;
};

struct TPgConnectionDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using TPgConnection = std::unique_ptr<PGconn, TPgConnectionDeleter>;

// A libpq connection to the test database; check PQstatus before use.
inline TPgConnection PgConnect(const std::string& host, const std::string& port,
                               const std::string& user, const std::string& password,
                               const std::string& database) {
    const char* keys[] = {"host",   "port",    "user",       "password",
                          "dbname", "sslmode", "gssencmode", "connect_timeout",
                          nullptr};
    const char* values[] = {host.c_str(),     port.c_str(), user.c_str(), password.c_str(),
                            database.c_str(), "disable",    "disable",    "10",
                            nullptr};
    return TPgConnection(PQconnectdbParams(keys, values, 0));
}

// A connection as the superuser `postgres` over the socket, to the test database.
inline TPgConnection PgConnectAsSuperuser(const TPgTestServer& server = PgTestServer()) {
    TPgConnection connection = PgConnect(server.host, server.port, "postgres", "", server.database);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw std::runtime_error(
            std::string("cannot connect to the PostgreSQL test server as postgres: ") +
            PQerrorMessage(connection.get()));
    }
    return connection;
}

// Runs SQL (one or more statements) as the superuser in the test database, for setting up tables.
// Returns the first column of the first row of the last statement's result ("" when it has none,
// "NULL" for a null). Throws with the server's message when a statement fails.
inline std::string PgExecAsSuperuser(const std::string& sql) {
    TPgConnection connection = PgConnectAsSuperuser();
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                         &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("SQL failed on the PostgreSQL test server: " +
                                 std::string(PQerrorMessage(connection.get())) + "in: " + sql);
    }
    if (status != PGRES_TUPLES_OK || PQntuples(result.get()) == 0 || PQnfields(result.get()) == 0)
        return "";
    if (PQgetisnull(result.get(), 0, 0)) return "NULL";
    return PQgetvalue(result.get(), 0, 0);
}

}  // namespace kestrow::testing
