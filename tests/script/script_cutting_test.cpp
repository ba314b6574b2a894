// How a script's text becomes the statements that reach the database, and its parameter list.
#include <gtest/gtest.h>

#include "script/recording_connection.h"
#include "script/sql_script.h"

namespace kestrow {
namespace {

using testing::RecordingFixture;

// One script and what it must produce. Statements are compared exactly, whitespace included.
struct CutCase {
    const char* name;
    std::string script;
    std::vector<std::string> statements;  // what reaches the database, in order
    std::string error;                    // the run's message, empty when it succeeds
};

// Lets gtest name each case by its name field instead of printing its bytes.
void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// One line of 2000 comma-separated numbers plus a closing 0. It is far longer than the other
// cases, and it must reach the database whole as a single statement.
std::string LongLine() {
    std::string line = "INSERT INTO t VALUES (";
    for (int i = 0; i < 2000; ++i) line += std::to_string(i) + ", ";
    return line + "0)";
}

// The cases show the cutting rules. Lines are trimmed of blanks and control codes and blank lines
// are dropped, except inside a literal. Every line break kind becomes "\n". A line that holds only
// "/" ends a statement. "::" becomes ":". A lone ":name" needs a value. Empty text fails
// differently from text with no statement in it.
std::vector<CutCase> CutCases() {
    return {
        {"OnePerLine", "INSERT A;\nINSERT B;\nINSERT C;", {"INSERT A", "INSERT B", "INSERT C"}, ""},
        {"SpreadOverLines",
         "INSERT INTO t\n   VALUES (1,\n\t2);",
         {"INSERT INTO t\nVALUES (1,\n2)"},
         ""},
        {"SlashLines", "INSERT A\n/\nINSERT B\n  /  \n", {"INSERT A", "INSERT B"}, ""},
        {"SlashInsideALine", "SELECT 4 / 2\n/", {"SELECT 4 / 2"}, ""},
        {"NoTerminatorAtTheEnd", "INSERT A;\nINSERT B", {"INSERT A", "INSERT B"}, ""},
        // The first ";" cuts, also inside a literal; the rest is the next statement.
        {"SemicolonInALiteral",
         "INSERT INTO t VALUES ('a;b');",
         {"INSERT INTO t VALUES ('a", "b');"},
         ""},
        // The remainder is taken over unexamined and runs with the lines that follow.
        {"TwoOnALineThenMore",
         "INSERT A; INSERT B;\nINSERT C\nMORE;\nINSERT D;",
         {"INSERT A", "INSERT B;\nINSERT C\nMORE", "INSERT D"},
         ""},
        {"TwoOnTheLastLine",
         "INSERT A;\nINSERT B; INSERT C;",
         {"INSERT A", "INSERT B", "INSERT C;"},
         ""},
        {"BlankLinesLeftOut", "INSERT\n\n   \nVALUES;", {"INSERT\nVALUES"}, ""},
        {"ControlCodesTrimmed", "\t\x01 INSERT A \x1f\n/", {"INSERT A"}, ""},
        {"TextBeforeTheSemicolonKept", "  INSERT A  ;", {"INSERT A  "}, ""},
        {"LineBreaksOfAllKinds",
         "INSERT A\r\nINSERT B;\rINSERT C;\n",
         {"INSERT A\nINSERT B", "INSERT C"},
         ""},
        {"CommentsAreSent", "-- note\nINSERT A; -- end", {"-- note\nINSERT A", "-- end"}, ""},
        {"LongLine", LongLine() + ";", {LongLine()}, ""},
        // A literal over several lines keeps its inner blanks and empty lines.
        {"LiteralOverLines",
         "INSERT INTO t VALUES ('first  \n\n   indented', 2);\nINSERT B;",
         {"INSERT INTO t VALUES ('first  \n\n   indented', 2)", "INSERT B"},
         ""},
        {"DoubleColon",
         "SELECT 'a:b', x::int, \"c:d\", `e:f` FROM t;",
         {"SELECT 'a:b', x:int, \"c:d\", `e:f` FROM t"},
         ""},
        {"PercentSignKept", "SELECT * FROM t WHERE %cond AND a LIKE '%x';",
         {"SELECT * FROM t WHERE %cond AND a LIKE '%x'"},
         ""},
        {"Parameter", "SELECT :x FROM t;", {}, "No value for parameter 'x'. Error on line 0"},
        {"ParameterOnALaterLine",
         "INSERT A;\nINSERT B;\nSELECT * FROM t\nWHERE id = :id);",
         {"INSERT A", "INSERT B"},
         "No value for parameter 'id'. Error on line 3"},
        {"EmptyText", "", {}, "No SQL statement available"},
        {"BlankLinesOnly", "\n\n   \n", {}, "List index out of bounds (-1)"},
        {"TerminatorsOnly", ";\n/\n ; \n", {}, "List index out of bounds (-1)"},
    };
}

class ScriptCutting : public ::testing::TestWithParam<CutCase> {};

// Runs the script against the recording connection and keeps the failure message, if any.
TEST_P(ScriptCutting, SendsTheStatementsThatTheLinesMake) {
    const CutCase& c = GetParam();
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText(c.script));
    // Stays empty when the run succeeds, matching the cases whose expected error is "".
    std::string error;
    try {
        script.ExecSQL();
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    // Statements sent before a failure are still recorded: ParameterOnALaterLine expects "INSERT
    // A" and "INSERT B" as well as its error.
    EXPECT_EQ(fixture.Recording().statements, c.statements);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCutting, ::testing::ValuesIn(CutCases()));

struct LineCase {
    std::string script;
    std::int64_t failingLine;  // the line reported for the statement holding "FAIL"
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.script);
}

class ScriptErrorLine : public ::testing::TestWithParam<LineCase> {};

// The line of a statement is the one where it ended: its terminator, or the last line.
TEST_P(ScriptErrorLine, NamesTheLineWhereTheStatementEnded) {
    RecordingFixture fixture;
    // Any statement containing FAIL throws, which stops the run there.
    fixture.Recording().onExecute = [](const std::string& sql) {
        if (sql.find("FAIL") != std::string::npos) throw EDatabaseError("failed");
    };
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText(GetParam().script));
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "failed. Error on line " + std::to_string(GetParam().failingLine));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptErrorLine,
                         ::testing::Values(LineCase{"A;\nB;\nFAIL;\nD;", 2},
                                           LineCase{"\n\nFAIL\n\n", 3},
                                           LineCase{"A\n/\nFAIL\nMORE\n/\nD", 4},
                                           LineCase{"A;\nB; FAIL;", 1},
                                           LineCase{"A; FAIL\nMORE\n\nEND;\nD;", 3}));

TEST(ScriptCutting, WithoutSemicolonTermOnlyTheTerminatorLineEnds) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    // With this off, ";" cuts nothing. Only a "/" line or the end of the text ends a statement,
    // and the semicolons are sent as typed.
    script.SetSemicolonTerm(false);
    script.SetSQL(TScriptText("INSERT A; INSERT B;\n/\nINSERT C"));
    script.ExecSQL();
    EXPECT_EQ(fixture.Recording().statements,
              (std::vector<std::string>{"INSERT A; INSERT B;", "INSERT C"}));
}

TEST(ScriptCutting, IgnoreParamsSendsColonsAsTyped) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    // With parameters ignored, ":x" needs no value and "::" is not shortened to ":".
    script.SetIgnoreParams(true);
    script.SetSQL(TScriptText("SELECT :x, y::int;"));
    script.ExecSQL();
    EXPECT_EQ(fixture.Recording().statements, (std::vector<std::string>{"SELECT :x, y::int"}));
}

struct ParamsCase {
    std::string script;
    std::vector<std::string> names;
};

void PrintTo(const ParamsCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.script);
}

class ScriptParams : public ::testing::TestWithParam<ParamsCase> {};

// The list covers the whole script; only single and double quotes hide a colon there.
TEST_P(ScriptParams, AreListedFromTheWholeScript) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText(GetParam().script));
    // Names come out in order of first use, each only once.
    EXPECT_EQ(script.Params(), GetParam().names);
}

// Backquotes do not hide a colon. In the third case ":s`" is therefore read as parameter "s`",
// while ':q' and ":r" are hidden and x::int names nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptParams,
    ::testing::Values(ParamsCase{"", {}}, ParamsCase{"SELECT :a, :b, :a;", {"a", "b"}},
                      ParamsCase{"SELECT ':q', \":r\", `:s`, x::int, :t", {"s`", "t"}},
                      ParamsCase{"WHERE a = :a;\nAND (b = :b)\n", {"a", "b"}}));

TEST(ScriptParams, AreRebuiltWhenTheScriptIsReplaced) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("SELECT :a"));
    script.SetSQL(TScriptText("SELECT :b"));
    // Setting new text replaces the list instead of adding to it: only "b" remains.
    EXPECT_EQ(script.Params(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace kestrow
