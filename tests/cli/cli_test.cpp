// kestrow-cli end to end: a real SQLite file, the real binary, its output compared byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "generate/test_support.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::RunProgram;
using kestrow::testing::TProgramRun;
using kestrow::testing::TempDir;
using kestrow::testing::WriteBytes;

// Each test gets a temporary directory with people.db, holding table person, and an alias file
// that names it twice.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sqlite3* db = nullptr;
        // The open's result is not checked; a failure would show up at the exec below.
        sqlite3_open(dir.File("people.db").c_str(), &db);
        // The rows cover a quote doubled inside a string, a row of NULLs, a non-ASCII name, a
        // negative fraction, an empty string and a tab built with char(9), so the byte-for-byte
        // fixture covers the escaping of each.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE person(id INTEGER PRIMARY KEY, name VARCHAR(40),"
                               " salary NUMERIC(10,2), born DATE, seen TIMESTAMP, vip BOOLEAN,"
                               " note TEXT);"
                               "INSERT INTO person VALUES"
                               " (1, 'O''Brien', 2500.5, '1970-03-05', '2024-01-31 14:05:09', 1,"
                               "  'tab' || char(9) || 'here #1'),"
                               " (2, NULL, NULL, NULL, NULL, NULL, NULL),"
                               " (3, 'Zoë', -0.25, '1999-12-31', '2000-01-01 00:00:00', 0, '');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        // PEOPLE and LOCKED point at the same file; LOCKED adds USER NAME, so connecting through
        // it needs a password, and its login is owner unless --user is given.
        WriteBytes(aliases, "[PEOPLE]\nDRIVER=SQLITE\nPATH=" + dir.File("people.db") +
                                "\n\n[LOCKED]\nDRIVER=SQLITE\nPATH=" + dir.File("people.db") +
                                "\nUSER NAME=owner\n");
    }

    TProgramRun Run(const std::string& arguments, const std::string& environment = "") {
        // Standard output always goes to out.txt in the temporary directory, replaced on each
        // call.
        return RunTo(dir.File("out.txt"), arguments, environment);
    }
    // The same with standard output going to `out`, read back afterwards unless it is a device.
    TProgramRun RunTo(const std::string& out, const std::string& arguments,
                      const std::string& environment = "") {
        // Prefixing env puts variables such as KESTROW_PASSWORD into this child's environment
        // only; with an empty `environment`, env just runs the program.
        return RunProgram(dir,
                          "env " + environment + " " + KESTROW_CLI + " --aliases " + aliases + " " +
                              arguments,
                          out);
    }

    TempDir dir;
    std::string aliases = dir.File("aliases.conf");
};

TEST_F(CliTest, GenerateMatchesTheFixtureByteForByte) {
    const TProgramRun result = Run("generate --alias PEOPLE --table person --as PERSON");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // person.sql under KESTROW_CLI_FIXTURES holds the expected script byte for byte.
    EXPECT_EQ(result.out, ReadBytes(std::string(KESTROW_CLI_FIXTURES) + "/person.sql"));
    EXPECT_NE(result.err.find("Done: 3 records."), std::string::npos);
    // Only the start of the timing line is checked, since the seconds vary; "0 min" expects the
    // run to finish within a minute.
    EXPECT_NE(result.err.find("Time: 0 min "), std::string::npos);
}

// --jobs reads the table on connections of its own and writes what one reader writes, also from
// a start record and with a login asked for once.
TEST_F(CliTest, JobsWriteWhatOneReaderWrites) {
    // Each option set first runs with a single reader to give the reference output that the --jobs
    // runs must equal.
    for (const std::string options :
         {"", " --start 2", " --dialect postgres --rows-per-statement 2 --transaction",
          " --dialect mysql --on-conflict update"}) {
        const std::string generate = "generate --alias PEOPLE --table person --as PERSON" + options;
        const TProgramRun one = Run(generate);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        for (const std::string jobs : {" --jobs 1", " --jobs 3"}) {
            const TProgramRun many = Run(generate + jobs);
            EXPECT_EQ(many.exitCode, 0) << many.err;
            EXPECT_EQ(many.out, one.out) << options << jobs;
        }
    }
    // Several connections with a login: the password comes from KESTROW_PASSWORD, and the output
    // must still equal the fixture, since LOCKED reads the same file.
    const TProgramRun locked = Run(
        "generate --alias LOCKED --user me --table person --as PERSON --jobs 2", "KESTROW_PASSWORD=pw");
    EXPECT_EQ(locked.exitCode, 0) << locked.err;
    EXPECT_EQ(locked.out, ReadBytes(std::string(KESTROW_CLI_FIXTURES) + "/person.sql"));
}

TEST_F(CliTest, FieldsStartAndOutputFile) {
    const std::string file = dir.File("script.sql");
    // NAME is matched to the column name, and id is listed after it, yet the expected output keeps
    // the dataset's order.
    const TProgramRun result =
        Run("generate --alias PEOPLE --sql 'SELECT * FROM person ORDER BY id' --fields NAME,id "
            "--as P --start 3 --output " +
            file);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With --output, nothing reaches standard output.
    EXPECT_EQ(result.out, "");
    // Fields in the dataset's order, from record 3 on.
    EXPECT_EQ(ReadBytes(file),
              "INSERT INTO P \r\n(id, name)\r\nVALUES \r\n(3, 'Zo\xc3\xab');\r\n\r\n");
}

TEST_F(CliTest, ListsAliasesAndTables) {
    // Aliases come in the order the file lists them, not sorted.
    EXPECT_EQ(Run("aliases").out, "PEOPLE\nLOCKED\n");
    EXPECT_EQ(Run("tables PEOPLE").out, "person\n");
    // --system adds SQLite's own schema table, listed before person.
    EXPECT_EQ(Run("tables PEOPLE --system").out, "sqlite_schema\nperson\n");
}

TEST_F(CliTest, LoginTakesThePasswordFromTheEnvironmentOnly) {
    // The password is set through env for this run only.
    EXPECT_EQ(Run("tables LOCKED --user me", "KESTROW_PASSWORD=pw").exitCode, 0);
    // No terminal, no variable: the error says how to give the password, and for whom; without
    // --user the login is the alias's USER NAME.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"tables LOCKED --user me", "me"},
        {"tables LOCKED", "owner"},
        {"generate --alias LOCKED --table person --as P --jobs 2", "owner"},
    };
    // Each refusal runs with standard output redirected and no KESTROW_PASSWORD: --user me gives
    // the login me; without it the alias's owner is used, also when --jobs opens several
    // connections.
    for (const auto& [arguments, user] : refusals) {
        const TProgramRun refused = Run(arguments);
        EXPECT_EQ(refused.exitCode, 1) << arguments;
        // The message is matched whole, up to and including its newline.
        EXPECT_NE(refused.err.find("Cannot connect to database 'G': no password for the login of " +
                                   user + " (set KESTROW_PASSWORD or run on a terminal)\n"),
                  std::string::npos)
            << arguments << ": " << refused.err;
    }
}

TEST_F(CliTest, ErrorsAndUsage) {
    struct Case {
        std::string arguments;
        int status;
        std::string err;  // a part of standard error
    };
    // Status 1 marks a failure found while running (missing table, index, field or alias, or a
    // table with no key to divide by); status 2 marks arguments refused before anything runs.
    const std::vector<Case> cases = {
        {"generate --alias PEOPLE --table nosuch --as X", 1, "no such table: nosuch"},
        {"generate --alias PEOPLE --table person --order name --as X", 1,
         "tbTable: No index for fields 'name'"},
        {"generate --alias PEOPLE --table person --fields id,nope --as X", 1,
         "tbTable: Field 'nope' not found"},
        {"generate --alias NOPE --table person --as X", 1, "Unknown alias 'NOPE'"},
        {"generate --alias PEOPLE --table person", 2, "--as is required"},
        {"generate --alias PEOPLE --table person --sql 'select 1' --as X", 2, "one of"},
        {"generate --alias PEOPLE --table person --as X --start 0", 2, "--start"},
        {"generate --alias PEOPLE --table person --as X --dialect oracle", 2,
         "--dialect takes classic, sqlite, postgres, mysql or mariadb"},
        {"generate --alias PEOPLE --table person --as X --transaction", 2,
         "--rows-per-statement, --transaction and --commit-every need --dialect sqlite, "
         "postgres, mysql or mariadb"},
        {"generate --alias PEOPLE --table person --as X --create-table", 2,
         "--create-table, --drop-table and --if-not-exists need --dialect sqlite, postgres, "
         "mysql or mariadb"},
        {"generate --alias PEOPLE --table person --as X --dialect sqlite --drop-table", 2,
         "--drop-table and --if-not-exists go with --create-table"},
        {"generate --alias PEOPLE --table person --as X --dialect postgres --if-not-exists", 2,
         "--drop-table and --if-not-exists go with --create-table"},
        {"generate --alias PEOPLE --table person --as X --jobs 0", 2,
         "--jobs takes a whole number from 1"},
        {"generate --alias PEOPLE --sql 'SELECT * FROM person' --as X --jobs 2", 2,
         "--jobs goes with --table"},
        {"generate --alias PEOPLE --table person --order id --as X --jobs 2", 2,
         "--jobs does not go with --order"},
        {"generate --alias PEOPLE --table sqlite_schema --as X --jobs 2", 1,
         "The table sqlite_schema has no key to divide its rows by"},
        {"frobnicate", 2, "unknown command"},
        {"", 2, "usage:"},
    };
    // Only a part of standard error is matched, since messages carry a prefix naming the alias and
    // the source.
    for (const Case& c : cases) {
        const TProgramRun result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.status) << c.arguments;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.arguments << ": " << result.err;
    }
}

TEST_F(CliTest, AMissingAliasFileIsAnError) {
    // The fixture's alias file is swapped for a path never written, so each run gets an alias file
    // that does not exist.
    aliases = dir.File("none.conf");
    for (const std::string command : {"aliases", "tables PEOPLE"}) {
        const TProgramRun result = Run(command);
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(result.out, "") << command;
        // Standard error must be exactly this one line, with nothing on standard output.
        EXPECT_EQ(result.err, "The alias file '" + aliases + "' does not exist\n") << command;
    }
}

// What the user named goes in front of a message that names the program's own components.
TEST_F(CliTest, ErrorsNameTheAliasAndTheSource) {
    // The query file names a table that does not exist, so the error comes when the query runs.
    WriteBytes(dir.File("q.sql"), "SELECT * FROM nosuch");
    struct Case {
        std::string arguments;
        std::string err;  // the first line of standard error
    };
    // Each line reads: alias, then the source (table, --sql, or --sql-file with its path), then
    // the underlying message.
    const std::vector<Case> cases = {
        {"generate --alias PEOPLE --table person --order name --as X",
         "alias 'PEOPLE', table 'person': tbTable: No index for fields 'name'"},
        {"generate --alias PEOPLE --sql 'SELECT * FROM person' --fields nope --as X",
         "alias 'PEOPLE', --sql: quQuery: Field 'nope' not found"},
        {"generate --alias PEOPLE --sql-file " + dir.File("q.sql") + " --as X",
         "alias 'PEOPLE', --sql-file '" + dir.File("q.sql") + "': no such table: nosuch"},
        {"generate --alias NOPE --table person --as X",
         "alias 'NOPE', table 'person': Unknown alias 'NOPE'"},
        {"tables LOCKED --user me",
         "alias 'LOCKED': Cannot connect to database 'G': no password for the login of me (set "
         "KESTROW_PASSWORD or run on a terminal)"},
    };
    for (const Case& c : cases) {
        const TProgramRun result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments;
        // Only the first line of standard error is compared.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.err) << c.arguments;
    }
}

// Output lost on a full device fails the command, naming where the output went and why.
TEST_F(CliTest, OutputLostOnAFullDeviceFails) {
    // Writes to /dev/full fail with error 28, no space left on the device; systems without it skip
    // the test.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string stdoutFull =
        "kestrow-cli: standard output: I/O error 28 (No space left on device)\n";
    struct Case {
        std::string out;  // where standard output goes
        std::string arguments;
        std::string err;  // the end of standard error
    };
    // The first four send standard output to /dev/full; the last sends it to a file and puts
    // --output on /dev/full, so the message names that path instead of standard output.
    const std::vector<Case> cases = {
        {"/dev/full", "aliases", stdoutFull},
        {"/dev/full", "tables PEOPLE", stdoutFull},
        {"/dev/full", "generate --alias PEOPLE --table person --as P", stdoutFull},
        {"/dev/full", "demo", stdoutFull},
        {dir.File("out.txt"), "generate --alias PEOPLE --table person --as P --output /dev/full",
         "kestrow-cli: /dev/full: I/O error 28 (No space left on device)\n"},
    };
    for (const Case& c : cases) {
        const TProgramRun result = RunTo(c.out, c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments;
        // Guards the substr below: if err were shorter, size() minus c.err.size() would wrap round
        // to a huge offset and substr would throw.
        ASSERT_GE(result.err.size(), c.err.size()) << c.arguments << ": " << result.err;
        // The error is matched at the end of standard error, after anything printed before it.
        EXPECT_EQ(result.err.substr(result.err.size() - c.err.size()), c.err) << c.arguments;
    }
}

TEST_F(CliTest, OutputThatCannotBeCreatedNamesTheFileAndTheReason) {
    // The directory "no" does not exist, so the output file cannot be created.
    const TProgramRun result =
        Run("generate --alias PEOPLE --table person --as P --output " + dir.File("no/x.sql"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("kestrow-cli: " + dir.File("no/x.sql") +
                              ": Invalid filename (No such file or directory)\n"),
              std::string::npos)
        << result.err;
}

// generate reads: a statement that changes data is refused before it runs, so nothing changes.
TEST_F(CliTest, GenerateRefusesAStatementThatChangesData) {
    // RETURNING makes each changing statement yield rows like a SELECT, so the refusal cannot rest
    // on whether rows come back.
    const std::vector<std::string> statements = {
        "INSERT INTO person(id) VALUES (9) RETURNING id",
        "DELETE FROM person WHERE id = 1 RETURNING id",
        "UPDATE person SET name = NULL RETURNING id",
    };
    for (const std::string& sql : statements) {
        const TProgramRun result = Run("generate --alias PEOPLE --sql '" + sql + "' --as P");
        EXPECT_EQ(result.exitCode, 1) << sql;
        EXPECT_EQ(result.out, "") << sql;
        // Standard error holds only this line, so the refusal comes before any Done summary.
        EXPECT_EQ(result.err,
                  "alias 'PEOPLE', --sql: The statement changes data; generate runs only "
                  "statements that read\n")
            << sql;
    }
    // person still holds its three original rows and names, so none of the refused statements ran.
    const TProgramRun unchanged =
        Run("generate --alias PEOPLE --sql 'SELECT id, name FROM person ORDER BY id' --as P");
    EXPECT_EQ(unchanged.exitCode, 0);
    EXPECT_EQ(unchanged.out,
              "INSERT INTO P \r\n(id, name)\r\nVALUES \r\n(1, 'O''Brien');\r\n\r\n"
              "INSERT INTO P \r\n(id, name)\r\nVALUES \r\n(2, Null);\r\n\r\n"
              "INSERT INTO P \r\n(id, name)\r\nVALUES \r\n(3, 'Zo\xc3\xab');\r\n\r\n");
}

// An empty dataset leaves the output file as it was, and says so.
TEST_F(CliTest, NoRecordsLeavesTheFileUnchanged) {
    const std::string file = dir.File("kept.sql");
    // Known content, to show the file is left untouched.
    WriteBytes(file, "kept");
    const TProgramRun toFile =
        Run("generate --alias PEOPLE --sql 'SELECT * FROM person WHERE id < 0' --as P --output " +
            file);
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(ReadBytes(file), "kept");
    // Compared up to "Time: ", since the timing varies.
    EXPECT_EQ(toFile.err.substr(0, toFile.err.find("Time: ")),
              "Done: 0 records.\nNo records: the file " + file + " was left unchanged.\n");
    const TProgramRun toOut =
        Run("generate --alias PEOPLE --sql 'SELECT * FROM person WHERE id < 0' --as P");
    EXPECT_EQ(toOut.exitCode, 0) << toOut.err;
    EXPECT_EQ(toOut.out, "");
    EXPECT_EQ(toOut.err.substr(0, toOut.err.find("Time: ")),
              "Done: 0 records.\nNo records: nothing was written to standard output.\n");
}

// Column names that are not plain cannot end the column list: the script runs as it was meant
// and puts the record into S, which is still there afterwards. A name holding a ";" or a line
// break, which a script runner would cut at, stops the run before anything is written.
TEST_F(CliTest, HostileColumnNamesGiveAScriptThatRunsAsMeant) {
    sqlite3* source = nullptr;
    sqlite3_open(dir.File("people.db").c_str(), &source);
    // This column name holds a closing parenthesis, a semicolon and a line break.
    ASSERT_EQ(sqlite3_exec(source,
                           "CREATE TABLE cut(\"a) VALUES (1);\nDROP TABLE S;\n--\" INTEGER);"
                           "INSERT INTO cut VALUES (7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(source);
    const TProgramRun refused = Run("generate --alias PEOPLE --table cut --as S");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    // The message shows the line break as the two characters backslash and n, which the doubled
    // backslash in the literal spells.
    EXPECT_NE(refused.err.find("Field 'a) VALUES (1);\\nDROP TABLE S;\\n--': a script cannot "
                               "carry a column name holding a line break."),
              std::string::npos)
        << refused.err;

    // This name has no semicolon or line break, so it is accepted and must be quoted: left bare it
    // would close the column list, add a second row of values and turn the rest into a comment.
    const std::string hostile = "a) VALUES (1), (2) --";
    // Also a name with a blank, one with a double quote (doubled inside quotes) and a plain one
    // that should stay unquoted.
    const std::string columns =
        "(\"" + hostile + "\" INTEGER, \"with blank\" TEXT, \"q\"\"t\" TEXT, plain_1 TEXT)";
    sqlite3* db = nullptr;
    sqlite3_open(dir.File("people.db").c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db,
                           ("CREATE TABLE odd" + columns +
                            "; INSERT INTO odd VALUES (7, 'b, c', 'x\"y', 'p');")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const TProgramRun result = Run("generate --alias PEOPLE --table odd --as S");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Compared up to the VALUES line: the odd names are quoted with inner quotes doubled, and
    // plain_1 is left bare.
    EXPECT_EQ(
        result.out.substr(0, result.out.find("VALUES \r\n")),
        "INSERT INTO S \r\n(\"a) VALUES (1), (2) --\", \"with blank\", \"q\"\"t\", plain_1)\r\n");

    sqlite3* target = nullptr;
    sqlite3_open(dir.File("target.db").c_str(), &target);
    // S gets the same columns so the generated insert fits it.
    ASSERT_EQ(sqlite3_exec(target, ("CREATE TABLE S" + columns).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    char* error = nullptr;
    // The whole generated script runs in one exec; had the name broken out, the insert would carry
    // other values or fail.
    EXPECT_EQ(sqlite3_exec(target, result.out.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    std::string row;
    sqlite3_exec(
        target, "SELECT * FROM S",
        [](void* out, int count, char** values, char**) {
            // Each value is appended followed by "|", giving one string for the whole row.
            for (int i = 0; i < count; ++i)
                *static_cast<std::string*>(out) += std::string(values[i]) + "|";
            return 0;
        },
        &row, nullptr);
    sqlite3_close(target);
    // Exactly the four source values, in order, show the record went into S as written.
    EXPECT_EQ(row, "7|b, c|x\"y|p|");
}

}  // namespace
