// SQL text that would be run other than as written: a NUL byte, parameters of the engine's own
// forms without a value, and a statement that changes data run a second time to move back.
#include <gtest/gtest.h>

#include "generate/errors.h"
#include "sources/engine/query.h"
#include "sources/engine/sqlite/sqlite_driver.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using namespace std::string_literals;
using testing::SqliteFixture;

const char* kHostileSchema =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT);"
    "CREATE TABLE u(v);"
    "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');";

class HostileSql : public ::testing::Test {
  protected:
    std::string Failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const EDatabaseError& error) {
            return error.Message();
        }
        return "";
    }
    std::string QueryFailure(const std::string& sql) {
        return Failure([&] {
            query.SetSQLText(sql);
            query.Open();
        });
    }
    TConnection& Connection() {
        db.Database().Open();
        return db.Database().Connection();
    }
    std::string Ids() const { return db.Scalar("SELECT group_concat(id) FROM (SELECT id FROM t ORDER BY id)"); }

    SqliteFixture db{kHostileSchema};
    TQuery query{"quQuery", db.Database()};
};

TEST_F(HostileSql, ANulByteIsRefusedBeforeAnythingRuns) {
    EXPECT_EQ(Failure([&] { Connection().Execute("DELETE FROM t\0 WHERE id = 2"s); }),
              "The statement holds a NUL byte");
    EXPECT_EQ(Failure([&] { Connection().Execute("DELETE FROM t WHERE id = 2; \0 DROP TABLE t"s); }),
              "The statement holds a NUL byte");
    EXPECT_EQ(QueryFailure("SELECT id FROM t\nWHERE id = 1\0 OR 1 = 1"s),
              "quQuery: The statement holds a NUL byte on line 2");
    EXPECT_EQ(QueryFailure("SELECT id FROM t; DELETE FROM t"), "The text holds more than one SQL statement");
    EXPECT_EQ(Ids(), "1,2,3");
}

// The engine's own parameter forms fail as a :name reference does, with the name as written.
TEST_F(HostileSql, EngineParametersWithoutAValueFail) {
    const std::pair<const char*, const char*> cases[] = {
        {"INSERT INTO t VALUES (?, 'x')", "?"},
        {"INSERT INTO t VALUES (4, ?5)", "?5"},
        {"INSERT INTO t VALUES (4, @note)", "@note"},
        {"INSERT INTO t VALUES ($id, 'x')", "$id"},
        {"INSERT INTO t VALUES (:id, 'x')", ":id"},
    };
    for (const auto& [sql, name] : cases) {
        SCOPED_TRACE(sql);
        const std::string message = "No value for parameter '"s + name + "'";
        EXPECT_EQ(Failure([&, sql = sql] { Connection().Execute(sql); }), message);
        EXPECT_EQ(Failure([&, sql = sql] {
                      Connection().OpenCursor(std::string(sql) + " RETURNING id", {});
                  }),
                  message);
    }
    // One value given, a second one missing.
    EXPECT_EQ(Failure([&] {
                  Connection().Execute("INSERT INTO t VALUES (?, ?)", {{TFieldType::ftInteger, std::int64_t{4}}});
              }),
              "No value for parameter '?'");
    EXPECT_EQ(QueryFailure("SELECT * FROM t WHERE id = ?2"), "No value for parameter '?2'");
    EXPECT_EQ(Ids(), "1,2,3");
}

TEST_F(HostileSql, TheEngineTellsWhetherAStatementOnlyReads) {
    const std::pair<const char*, bool> cases[] = {
        {"SELECT * FROM t", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"-- nothing\n", true},
        {"INSERT INTO t(note) VALUES ('d') RETURNING id", false},
        {"UPDATE t SET note = note RETURNING id", false},
        {"DELETE FROM t RETURNING id", false},
    };
    for (const auto& [sql, readOnly] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Connection().IsReadOnly(sql), readOnly);
        query.SetSQLText(sql);
        EXPECT_EQ(query.StatementReadsOnly(), readOnly);
    }
    EXPECT_EQ(Ids(), "1,2,3");  // nothing ran
}

// A statement that changes data runs once: its rows are read back from what was kept.
TEST_F(HostileSql, AStatementThatChangesDataIsNotRunAgain) {
    query.SetSQLText("INSERT INTO t(note) VALUES ('d'), ('e') RETURNING id, note");
    query.Open();
    EXPECT_EQ(query.FieldNamed("note").TextValue(), "d");
    query.MoveNext();
    EXPECT_EQ(query.FieldNamed("note").TextValue(), "e");
    query.MoveNext();
    EXPECT_TRUE(query.AtEnd());
    query.MoveFirst();
    EXPECT_EQ(query.FieldNamed("note").TextValue(), "d");
    query.Close();
    EXPECT_EQ(Ids(), "1,2,3,4,5");

    // A column without a declared type that starts with NULL is not looked up by running the
    // statement a second time.
    query.SetSQLText("INSERT INTO u VALUES (NULL), (5) RETURNING v");
    query.Open();
    query.Close();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM u"), "2");

    // A statement that only reads goes back as before.
    query.SetSQLText("SELECT id FROM t ORDER BY id");
    query.Open();
    query.MoveNext();
    query.MoveNext();
    query.MoveFirst();
    EXPECT_EQ(query.FieldNamed("id").TextValue(), "1");
}

}  // namespace
}  // namespace kestrow
