/*
 * Tests ScanSqlParams, which replaces each colon reference in SQL text with a ? placeholder and
 * returns the reference names in order. Each case pairs input text with the SQL and names expected
 * back. ExpectScan runs the scan and compares both results. The cases cover what ends a name,
 * doubled colons read as one literal colon, quoted runs left untouched, and comments scanned like
 * any other text.
 */
#include "sources/engine/sql_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

// One case: a label for the failure trace, the input text, the expected SQL, and the names in
// order of appearance, repeats kept.
struct TScanCase {
    const char* what;
    std::string text;
    std::string sql;
    std::vector<std::string> params;
};

void ExpectScan(const TScanCase& c) {
    // Labels every failure with its case, since the cases run in one loop.
    SCOPED_TRACE(c.what);
    const TSqlParamScan scan = ScanSqlParams(c.text);
    EXPECT_EQ(scan.sql, c.sql);
    EXPECT_EQ(scan.params, c.params);
}

TEST(ScanSqlParams, ReplacesReferencesAndKeepsTheirNames) {
    // Worked example for ":::": the first two colons become one literal colon, and the third
    // starts a reference whose name is empty because the text ends, giving ":?" and {""}.
    const TScanCase cases[] = {
        {"no text", "", "", {}},
        {"no colon", "SELECT 1", "SELECT 1", {}},
        {"one reference", "SELECT * FROM t WHERE id = :id", "SELECT * FROM t WHERE id = ?", {"id"}},
        {"parenthesis and comma end names", "VALUES (:a,:b)", "VALUES (?,?)", {"a", "b"}},
        {"semicolon ends a name",
         "DELETE FROM t WHERE a = :a;",
         "DELETE FROM t WHERE a = ?;",
         {"a"}},
        {"tab, CR and LF end names", ":a\t:b\r\n:c\n", "?\t?\r\n?\n", {"a", "b", "c"}},
        {"names in order, repeats kept", ":x = :y OR :x", "? = ? OR ?", {"x", "y", "x"}},
        {"operators do not end a name",
         "WHERE a=:x+1 AND b=:p=:q",
         "WHERE a=? AND b=?",
         {"x+1", "p=:q"}},
        {"colon at the end is a reference without name", "a = :", "a = ?", {""}},
        {"colon before a terminator has an empty name", "f(:, :)", "f(?, ?)", {"", ""}},
        {"two colons are one literal colon", "a::b", "a:b", {}},
        {"three colons: literal colon then a reference", ":::", ":?", {""}},
        {"four colons: two literal colons", "::::x", "::x", {}},
        {"a PostgreSQL cast loses a colon", "SELECT x::int FROM t", "SELECT x:int FROM t", {}},
    };
    for (const TScanCase& c : cases) ExpectScan(c);
}

TEST(ScanSqlParams, LeavesColonsInsideQuotesAlone) {
    // In "'it''s :no'" the doubled quote closes and reopens the run, so ":no" stays quoted and
    // only the later :p is replaced.
    const TScanCase cases[] = {
        {"each kind of quote", "':a' \":b\" `:c` :d", "':a' \":b\" `:c` ?", {"d"}},
        {"double colon inside quotes stays", "'a::b' || :p", "'a::b' || ?", {"p"}},
        {"doubled quote closes and reopens", "'it''s :no' || :p", "'it''s :no' || ?", {"p"}},
        {"other quote chars inside a run",
         "'say \"hi :no` ' || :p",
         "'say \"hi :no` ' || ?",
         {"p"}},
        {"name runs on after a closing quote", "'a':b", "'a'?", {"b"}},
        {"unterminated quote runs to the end", "x = :a || ':no", "x = ? || ':no", {"a"}},
    };
    for (const TScanCase& c : cases) ExpectScan(c);
}

// The rule knows nothing of comments: a colon in a comment starts a reference too.
TEST(ScanSqlParams, ColonsInCommentsAreNotSpecialCased) {
    // In "-- note: see" the blank right after the colon ends the name at once, so the reference
    // has an empty name.
    const TScanCase cases[] = {
        {"line comment", "-- id :x\nSELECT :y", "-- id ?\nSELECT ?", {"x", "y"}},
        {"block comment", "/* :z */ SELECT 1", "/* ? */ SELECT 1", {"z"}},
        {"colon before a blank in a comment", "-- note: see", "-- note? see", {""}},
    };
    for (const TScanCase& c : cases) ExpectScan(c);
}

}  // namespace
}  // namespace kestrow
