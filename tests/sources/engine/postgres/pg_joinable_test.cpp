// Which statements may travel many to one query message.
#include "sources/engine/postgres/pg_joinable.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

struct JoinCase {
    const char* sql;
    bool joinable;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.sql));
}

class PgJoinableCases : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PgJoinableCases, OnlyCertainlyClosedPlainStatements) {
    EXPECT_EQ(PgJoinable(GetParam().sql), GetParam().joinable) << GetParam().sql;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PgJoinableCases,
    ::testing::Values(
        JoinCase{"INSERT INTO t VALUES (1, 'it''s', \"x\")", true},
        JoinCase{"  insert into t values (1)", true},
        JoinCase{"-- note\nSELECT 1", true},
        JoinCase{"(SELECT 1) UNION (SELECT 2)", true},
        JoinCase{"WITH a AS (SELECT 1) SELECT * FROM a", true},
        JoinCase{"UPDATE t SET a = 'x;y' WHERE b = 1", true},
        JoinCase{"DELETE FROM t -- trailing comment", true},
        JoinCase{"INSERT C;", true},
        JoinCase{"INSERT C; ; -- done", true},
        JoinCase{"VALUES (1), (2)", true},
        // Open quotes would run into the next statement.
        JoinCase{"INSERT INTO t VALUES ('a", false},
        JoinCase{"SELECT \"open", false},
        // A second statement must fail whole, which only a message of its own ensures.
        JoinCase{"INSERT B; INSERT C;", false},
        // The server ends a line comment at a carriage return too.
        JoinCase{"SELECT 1; --x\rDELETE FROM t", false},
        JoinCase{"-- note\rSELECT 1", true},
        // Forms whose end a simple reading cannot be sure of.
        JoinCase{"SELECT $$a;b$$", false},
        JoinCase{"SELECT $1", false},
        JoinCase{"SELECT 1 /* a */", false},
        JoinCase{"INSERT INTO t VALUES (E'a\\'b')", false},
        JoinCase{"INSERT INTO t VALUES ('a\\')", false},
        // Statements that are not plain data work, or that nothing but blanks make.
        JoinCase{"COMMIT", false},
        JoinCase{"BEGIN", false},
        JoinCase{"COPY t FROM STDIN", false},
        JoinCase{"CREATE TABLE x (a int)", false},
        JoinCase{"-- only a comment", false},
        JoinCase{"", false}));

// libpq sends a message only up to a NUL byte: whatever was joined after it would be lost.
TEST(PgJoinable, NeverAStatementHoldingANulByte) {
    using namespace std::string_view_literals;
    EXPECT_FALSE(PgJoinable("INSERT INTO t VALUES ('a\0b')"sv));
    EXPECT_FALSE(PgJoinable("SELECT 1 -- \0"sv));
}

}  // namespace
}  // namespace kestrow
