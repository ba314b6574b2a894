// Scripts cut as the engines' shells cut them: where statements end, the text each one reaches
// the engine with and the line it starts on, the same from memory as from a file read in pieces
// of any size.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "generate/errors.h"
#include "generate/test_support.h"
#include "script/shell_cutter.h"

namespace kestrow {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The default TShellSyntax; each engine function below switches on only the flags its shell uses.
TShellSyntax Standard() {
    return {};
}
TShellSyntax Sqlite() {
    TShellSyntax syntax;
    syntax.backquotes = syntax.brackets = true;
    // sqlite3_complete tells whether a text ends a complete statement, including a CREATE TRIGGER
    // body up to its END; the trigger case below runs with this syntax.
    syntax.complete = &sqlite3_complete;
    return syntax;
}
TShellSyntax Postgres() {
    TShellSyntax syntax;
    syntax.dollarQuotes = syntax.escapeStrings = syntax.nestedComments = true;
    return syntax;
}
TShellSyntax MySql() {
    TShellSyntax syntax;
    syntax.backslashInQuotes = syntax.backquotes = syntax.hashComments = true;
    return syntax;
}

using TCut = std::vector<std::pair<std::int64_t, std::string>>;  // start line, text

// syntax is a function pointer, so the table stores how to build each syntax and the test calls it
// for each case.
struct ShellCase {
    const char* name;
    TShellSyntax (*syntax)();
    std::string script;
    TCut statements;
};

// The statements, then the message of an error, if any, as "line: message".
std::pair<TCut, std::string> Cut(TShellCutter& cutter) {
    // Collects statements until Next returns false. On an EDatabaseError it returns what was cut
    // so far, plus the error prefixed with cutter.Line(). The refused cases expect that line to be
    // the start line of the refused statement.
    TCut cut;
    try {
        while (cutter.Next()) cut.emplace_back(cutter.Line(), cutter.Text());
    } catch (const EDatabaseError& error) {
        return {cut, std::to_string(cutter.Line()) + ": " + error.Message()};
    }
    return {cut, ""};
}

const std::vector<ShellCase>& Cases() {
    static const std::vector<ShellCase> cases = {
        {"colons, URLs and semicolons in comments",
         Standard,
         "-- see http://example.org/a:b; and :name\n"
         "INSERT INTO t VALUES (1, ':x');\n"
         "/* c: ; http://x:8080/; */ INSERT INTO t VALUES (2, 'a;b'); -- :tail;\n",
         {{1, "INSERT INTO t VALUES (1, ':x')"},
          {2, "INSERT INTO t VALUES (2, 'a;b')"}}},
        {"semicolons and line breaks in texts and names kept as written",
         Standard,
         "INSERT INTO t VALUES ('a;\nb;\r\nc');  INSERT INTO \"we;ird\" VALUES (\"x;\");\n",
         {{0, "INSERT INTO t VALUES ('a;\nb;\r\nc')"},
          {2, "INSERT INTO \"we;ird\" VALUES (\"x;\")"}}},
        {"doubled quotes stay inside the text",
         Standard,
         "SELECT 'it''s; here';SELECT \"a\"\";b\";",
         {{0, "SELECT 'it''s; here'"}, {0, "SELECT \"a\"\";b\""}}},
        {"blanks, comments and empty statements are no statements",
         Standard,
         ";;\n-- only\n;  /* x */ ;\n\n  SELECT 1  \n\n-- after\n",
         {{4, "SELECT 1  \n\n-- after"}}},
        {"a last statement without a semicolon, its comment kept",
         Standard,
         "SELECT 1; SELECT 2 -- end",
         {{0, "SELECT 1"}, {0, "SELECT 2 -- end"}}},
        {"a dash or slash that opens no comment starts the statement",
         Standard,
         "\n-\n-c\n; /x;SELECT 3--2\n;",
         {{1, "-\n-c"}, {3, "/x"}, {3, "SELECT 3--2"}}},
        {"an unterminated text runs to the end",
         Standard,
         "SELECT 1;\nSELECT 'abc; SELECT 2;\n",
         {{0, "SELECT 1"}, {1, "SELECT 'abc; SELECT 2;"}}},
        {"a trigger body stays whole",
         Sqlite,
         "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
         "  INSERT INTO log VALUES (new.id, ';');\n"
         "  UPDATE c SET n = n + 1;\n"
         "END;\n"
         "INSERT INTO t VALUES (1);",
         {{0,
           "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
           "  INSERT INTO log VALUES (new.id, ';');\n"
           "  UPDATE c SET n = n + 1;\n"
           "END"},
          {4, "INSERT INTO t VALUES (1)"}}},
        {"brackets and backquotes quote names",
         Sqlite,
         "SELECT [a;b], `c;d` FROM t; SELECT 2;",
         {{0, "SELECT [a;b], `c;d` FROM t"}, {0, "SELECT 2"}}},
        {"SQLite comments do not nest",
         Sqlite,
         "/* a /* b */ SELECT 1; SELECT 2;",
         {{0, "SELECT 1"}, {0, "SELECT 2"}}},
        {"dollar-quoted bodies",
         Postgres,
         "CREATE FUNCTION f() RETURNS int AS $body$\n  SELECT 1; -- $x$ ;\n$body$ LANGUAGE sql;\n"
         "DO $$ BEGIN RAISE NOTICE 'a;'; END $$;\n"
         "SELECT $a$x$$y;$a$;",
         {{0,
           "CREATE FUNCTION f() RETURNS int AS $body$\n  SELECT 1; -- $x$ ;\n$body$ LANGUAGE "
           "sql"},
          {3, "DO $$ BEGIN RAISE NOTICE 'a;'; END $$"},
          {4, "SELECT $a$x$$y;$a$"}}},
        {"parameters and dollars in names open no quote",
         Postgres,
         "SELECT $1; SELECT a$b$c FROM t; SELECT 2",
         {{0, "SELECT $1"}, {0, "SELECT a$b$c FROM t"}, {0, "SELECT 2"}}},
        {"escape strings take backslashes, standard ones do not",
         Postgres,
         "SELECT E'it\\'s;'; SELECT 'a\\'; SELECT e'\\\\'; SELECT 1",
         {{0, "SELECT E'it\\'s;'"}, {0, "SELECT 'a\\'"}, {0, "SELECT e'\\\\'"}, {0, "SELECT 1"}}},
        {"PostgreSQL comments nest",
         Postgres,
         "/* a /* b */ ; */ SELECT 1;\nSELECT 2;",
         {{0, "SELECT 1"}, {1, "SELECT 2"}}},
        {"MySQL backslashes and hash comments",
         MySql,
         "# a; comment\nSELECT 'a\\';b', \"c\\\";d\"; SELECT `x;y`;",
         {{1, "SELECT 'a\\';b', \"c\\\";d\""}, {1, "SELECT `x;y`"}}},
    };
    return cases;
}

// The script cut from memory and from a file read in pieces of several sizes gives `statements`,
// then `error` ("line: message", empty for none).
void ExpectCut(const std::string& script, const TShellSyntax& syntax, const TCut& statements,
               const std::string& error, std::size_t maxStatement = kMaxStatementBytes) {
    {
        SCOPED_TRACE("from memory");
        const TScriptText text(script);
        TShellCutter cutter(text, syntax, maxStatement);
        EXPECT_EQ(Cut(cutter), std::make_pair(statements, error));
    }
    TempDir dir;
    const std::string fileName = dir.File("script.sql");
    WriteBytes(fileName, script);
    // Pieces of 1, 2, 3 and 7 bytes split quotes, comment openers, dollar tags and CR LF pairs
    // across reads. 4096 holds each script whole. Every size must give the same cut as the text in
    // memory.
    for (const std::size_t piece : {1, 2, 3, 7, 4096}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        // A fresh TScriptText for each piece size, so each cutter reads the file from its first
        // byte.
        const TScriptText text = OpenScriptFile(fileName);
        TShellCutter cutter(text, syntax, maxStatement, piece);
        EXPECT_EQ(Cut(cutter), std::make_pair(statements, error));
    }
}

TEST(ShellCutting, StatementsTextsAndLines) {
    for (const ShellCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // None of the table's scripts should raise an error.
        ExpectCut(c.script, c.syntax(), c.statements, "");
    }
}

// A NUL byte, or a statement longer than the limit, stops the cutting at its statement, named by
// the line it starts on; a statement just within the limit is handed out.
TEST(ShellCutting, RefusedStatements) {
    // The length argument 32 keeps the embedded NUL, where a plain C string would stop. Cutting
    // stops at that statement, so "SELECT 3" is never handed out.
    ExpectCut(std::string("SELECT 1;\n\nSELECT '\0';\nSELECT 3;", 32), Standard(),
              {{0, "SELECT 1"}}, "2: The statement holds a NUL byte");
    // The middle statement, "SELECT '" plus 40 x and "'", is 49 bytes. It passes a limit of 50,
    // but with a limit of 30 it is refused and the cutting stops before "SELECT 3".
    const std::string script = "SELECT 1;\n\nSELECT '" + std::string(40, 'x') + "';\nSELECT 3;";
    ExpectCut(script, Standard(),
              {{0, "SELECT 1"}, {2, "SELECT '" + std::string(40, 'x') + "'"}, {3, "SELECT 3"}}, "",
              50);
    ExpectCut(script, Standard(), {{0, "SELECT 1"}},
              "2: The statement is longer than the 30 bytes an engine accepts", 30);
}

}  // namespace
}  // namespace kestrow
