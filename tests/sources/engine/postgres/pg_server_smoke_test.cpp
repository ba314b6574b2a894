// The PostgreSQL test server as the tests get it: the test user logs in with its password only,
// owns the test database, and the superuser reaches it over the socket without one.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>

#include "sources/engine/pg_test_server.h"

namespace kestrow::testing {
namespace {

// The first column of the first row, or the error message prefixed with "ERROR: ".
std::string Scalar(PGconn* connection, const std::string& sql) {
    // The unique_ptr hands the result to PQclear on every return path, including the early error
    // return below.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    // Statements that return no rows, such as CREATE or DROP, count as success and yield an empty
    // string, which is what the owner test compares against.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        return std::string("ERROR: ") + PQerrorMessage(connection);
    }
    if (status != PGRES_TUPLES_OK || PQntuples(result.get()) == 0) return "";
    // A SQL NULL in the first cell also comes back as an empty string, so "" does not tell NULL
    // apart from no rows.
    return PQgetvalue(result.get(), 0, 0);
}

// Sets an environment variable for the life of the object, restoring it afterwards.
class TScopedEnv {
  public:
    TScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer getenv returned may not
        // stay valid once the variable is set again.
        if (const char* old = getenv(name)) old_ = old;
        // A null value means the variable is unset for the scope, which is how the settings test
        // checks a missing variable.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the captured state, even if the variable was changed again inside the scope.
    ~TScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    // Left empty when the variable was absent, so that case is told apart from one set to an empty
    // string.
    std::optional<std::string> old_;
};

// Each host is tried twice, with the right password and with the same password plus "x". Both the
// server's own host and TCP loopback must therefore ask for the password and check it.
TEST(PgTestServer, TestUserNeedsItsPasswordOnSocketAndLoopback) {
    const TPgTestServer server = PgTestServer();
    for (const std::string& host : {server.host, std::string("127.0.0.1")}) {
        SCOPED_TRACE("host " + host);
        TPgConnection good =
            PgConnect(host, server.port, server.user, server.password, server.database);
        ASSERT_EQ(PQstatus(good.get()), CONNECTION_OK) << PQerrorMessage(good.get());
        // current_user and current_database are joined, so one scalar checks both the login role
        // and the database.
        EXPECT_EQ(Scalar(good.get(), "SELECT current_user || '@' || current_database()"),
                  "kestrow@" + server.database);

        TPgConnection bad =
            PgConnect(host, server.port, server.user, server.password + "x", server.database);
        EXPECT_EQ(PQstatus(bad.get()), CONNECTION_BAD);
        // The server's message is checked as well as the failed status, so a refusal for some
        // other reason, such as a missing database, does not pass.
        EXPECT_NE(std::string(PQerrorMessage(bad.get())).find("password authentication failed"),
                  std::string::npos)
            << PQerrorMessage(bad.get());
    }
}

TEST(PgTestServer, AliasReachesTheTestDatabaseOwnedByTheTestUser) {
    const TPgTestServer server = PgTestServer();
    const TAlias alias = PgTestAlias(server);
    EXPECT_EQ(alias.name, "PG");
    EXPECT_EQ(alias.Driver(), "POSTGRES");
    // Connects with the alias's own parameters rather than the server's fields, so the alias must
    // carry the same host, port, user and database. The password still comes from the server.
    TPgConnection connection =
        PgConnect(alias.Param("SERVER NAME"), alias.Param("PORT"), alias.Param("USER NAME"),
                  server.password, alias.Param("DATABASE NAME"));
    ASSERT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());

    // Only the owner of a PostgreSQL 15 database may create tables in its public schema.
    ASSERT_EQ(Scalar(connection.get(), "CREATE TABLE smoke_owned (id integer)"), "");
    // The superuser inserts into the test user's table and reads its owner in one call. The
    // expected value is the owner returned by the final SELECT.
    EXPECT_EQ(PgExecAsSuperuser("INSERT INTO smoke_owned VALUES (7);"
                                "SELECT tableowner FROM pg_tables WHERE tablename = 'smoke_owned'"),
              "kestrow");
    // Reading 7 back over the test user's connection shows the superuser's insert was committed
    // and is visible to that user.
    EXPECT_EQ(Scalar(connection.get(), "SELECT id FROM smoke_owned"), "7");
    // Dropping the table lets a later run create it again in the same database.
    EXPECT_EQ(Scalar(connection.get(), "DROP TABLE smoke_owned"), "");
}

TEST(PgTestServer, SuperuserRunsSqlOverTheSocket) {
    // inet_server_addr() is NULL only on a Unix-socket connection, so "true" in the second place
    // shows the socket was used. rolsuper shows the role is a superuser.
    EXPECT_EQ(
        PgExecAsSuperuser("SELECT current_user || ' ' || (inet_server_addr() IS NULL) || ' ' || "
                          "current_database() || ' ' || "
                          "(SELECT rolsuper FROM pg_roles WHERE rolname = current_user)"),
        "postgres true " + PgTestServer().database + " true");
    try {
        PgExecAsSuperuser("SELECT * FROM smoke_no_such_table");
        // Reached only when no exception was thrown. The catch below checks that the message names
        // the missing table.
        ADD_FAILURE() << "a failing statement must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("smoke_no_such_table"), std::string::npos)
            << error.what();
    }
}

TEST(PgTestServer, MissingSettingsFailInsteadOfSkipping) {
    {
        // With the variable unset, both entry points must throw rather than quietly skip.
        TScopedEnv unset("KESTROW_TEST_PG_ENV", nullptr);
        EXPECT_THROW(PgTestServer(), std::runtime_error);
        EXPECT_THROW(PgExecAsSuperuser("SELECT 1"), std::runtime_error);
    }
    {
        // A path to a file that does not exist must also throw.
        TScopedEnv missing("KESTROW_TEST_PG_ENV", "/nonexistent/kestrow-pg-test-server/env");
        EXPECT_THROW(PgTestServer(), std::runtime_error);
    }
}

}  // namespace
}  // namespace kestrow::testing
