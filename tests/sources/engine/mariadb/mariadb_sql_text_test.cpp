// How the MariaDB driver reads statement texts: which may share a text with others, which make
// the server commit on its own, and how table names are taken apart.
#include <gtest/gtest.h>

#include "sources/engine/mariadb/mariadb_sql_text.h"

namespace kestrow {
namespace {

TEST(MariaDbSqlText, StatementsThatMayShareAText) {
    const std::pair<const char*, bool> cases[] = {
        {"INSERT INTO t VALUES (1, 'a''b')", true},
        {"  replace INTO t VALUES (1)", true},
        {"UPDATE t SET a = \"x\" -- done\n", true},
        {"DELETE FROM t # all\n;", true},
        {"SELECT 1 -- to the end", true},
        {"INSERT INTO t VALUES ('a\\'); DROP TABLE t; -- ')", false},  // backslash in a quote
        {"INSERT INTO t VALUES ('open", false},
        {"INSERT INTO t VALUES (1); DELETE FROM t", false},
        {"INSERT INTO t VALUES (1) /*! , (2) */", false},
        {"INSERT INTO `t;` VALUES (1)", true},
        {"INSERT INTO t VALUES (1--1)", true},  // "--" without a blank is two minus signs
        {"CREATE TABLE t(x INT)", false},
        {"SET @a = 1", false},
    };
    for (const auto& [sql, joinable] : cases) EXPECT_EQ(MariaDbJoinable(sql), joinable) << sql;
}

// The leading keyword decides, after comments and in any letter case. TEMPORARY tables and LOAD
// DATA are exempt, and a keyword inside a string literal does not count.
TEST(MariaDbSqlText, StatementsAfterWhichTheServerCommits) {
    const std::pair<const char*, bool> cases[] = {
        {"CREATE TABLE t(x INT)", true},
        {"create or replace table t(x int)", true},
        {"/* c */ ALTER TABLE t ADD y INT", true},
        {"DROP TABLE t", true},
        {"TRUNCATE t", true},
        {"RENAME TABLE a TO b", true},
        {"LOCK TABLES t WRITE", true},
        {"START TRANSACTION", true},
        {"ANALYZE TABLE t", true},
        {"LOAD INDEX INTO CACHE t", true},
        {"CHECK TABLE t", true},
        {"CREATE TEMPORARY TABLE t(x INT)", false},
        {"DROP TEMPORARY TABLE t", false},
        {"LOAD DATA INFILE 'f' INTO TABLE t", false},
        {"INSERT INTO t VALUES (1)", false},
        {"SELECT 'CREATE'", false},
        {"SAVEPOINT a", false},
    };
    for (const auto& [sql, commits] : cases) EXPECT_EQ(MariaDbCommitsImplicitly(sql), commits) << sql;
}

// Dots split the name only outside backticks, and a doubled backtick inside them stands for one.
// An unquoted name with a blank stays one part.
TEST(MariaDbSqlText, TableNamesAsTheListWritesThem) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"t", {"t"}},
        {"db.t", {"db", "t"}},
        {"`a.b`", {"a.b"}},
        {"`my db`.`odd``name`", {"my db", "odd`name"}},
        {"kestrow_other.`odd name`", {"kestrow_other", "odd name"}},
        {"my table", {"my table"}},
    };
    for (const auto& [name, parts] : cases) EXPECT_EQ(MariaDbNameParts(name), parts) << name;
}

TEST(MariaDbSqlText, FirstWordAndEnd) {
    // Comments of all three forms and opening parentheses are skipped, and the word comes back in
    // capitals.
    EXPECT_EQ(MariaDbFirstWord(" # note\n-- more\n/* c */ ((select 1))"), "SELECT");
    EXPECT_EQ(MariaDbFirstWord("'x'"), "");
    // Every trailing semicolon and blank goes, not just the last one.
    EXPECT_EQ(MariaDbWithoutEnd("SELECT 1 ;\n ; "), "SELECT 1");
}

}  // namespace
}  // namespace kestrow
