// A database on the PostgreSQL test server for running scripts, logged in as the test user.
#pragma once

#include <gtest/gtest.h>

#include "sources/engine/database.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/session.h"

namespace kestrow::testing {

class PgScriptTest : public ::testing::Test {
  protected:
    void SetUp() override { UsePgTestLogin(database, server); }

    // Runs set-up SQL as the superuser; the test user may use every table and sequence.
    void CreateAsSuperuser(const std::string& sql) {
        PgExecAsSuperuser(sql + "; GRANT ALL ON ALL TABLES IN SCHEMA public TO " + server.user +
                          "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + server.user);
    }

    TPgTestServer server = PgTestServer();
    TSession session{{PgTestAlias(server)}};
    TDatabase database{session};
};

}  // namespace kestrow::testing
