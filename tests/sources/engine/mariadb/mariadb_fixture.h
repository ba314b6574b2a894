// A database on the MariaDB test server, logged in as the test user.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "mariadb_test_server.h"
#include "sources/engine/database.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::testing {

// Members are built in declaration order, each from the ones above it (server, then givenPassword
// and session, then database, then table), so they cannot be reordered freely.
class MariaDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        database.SetAliasName("MDB");
        database.SetOnLogin([this](const std::string&, std::string& user, std::string& password) {
            user = server.user;
            // givenPassword is handed over rather than server.password, so a test can change it
            // before its first Connection().
            password = givenPassword;
            return true;
        });
    }
    TConnection& Connection() {
        database.Open();
        return database.Connection();
    }
    void OpenTable(const std::string& name) {
        table.SetTableName(name);
        table.Open();
    }

    TMariaDbTestServer server = MariaDbTestServer();
    std::string givenPassword = server.password;
    TSession session{{MariaDbTestAlias(server)}};
    TDatabase database{session};
    TTable table{"tbTable", database};
};

}  // namespace kestrow::testing
