// kestrow-cli remote against the real kestrow-appserver: the provider names, the login, the
// generation run on a provider's records and the exit codes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "generate/test_support.h"
#include "sources/engine/sqlite_fixture.h"
#include "support/appserver_process.h"
#include "support/run_program.h"

namespace {

using kestrow::testing::ReadBytes;
using kestrow::testing::RunAppServer;
using kestrow::testing::RunProgram;
using kestrow::testing::SqliteFixture;
using kestrow::testing::TAppServerProcess;
using kestrow::testing::TempDir;
using kestrow::testing::TProgramRun;
using kestrow::testing::WriteBytes;

std::string ServerConfig(const std::string& aliases, const std::string& hash) {
    return "[server]\nALIASES=" + aliases +
           "\nLOGIN DELAY MS=0\n\n"
           "[class Kestrow.Open]\nCLSID=7c1f4d2e-0a9b-4e5c-8d3f-1b2a3c4d5e01\nKIND=appserver\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Open/People]\nALIAS=DEMO\nTABLE=person\nKEY=id\n\n"
           "[provider Kestrow.Open/Cities]\nALIAS=DEMO\nSQL=SELECT city FROM person\n\n"
           "[user Kestrow.Open/alice]\nPASSWORD=" +
           hash +
           "\n\n"
           "[class Kestrow.Locked]\nCLSID=7c1f4d2e-0a9b-4e5c-8d3f-1b2a3c4d5e02\nKIND=appserver\n"
           "LOGIN=required\n\n"
           "[provider Kestrow.Locked/People]\nALIAS=DEMO\nTABLE=person\nKEY=id\n\n"
           "[user Kestrow.Locked/alice]\nPASSWORD=" +
           hash +
           "\n\n"
           "[class Kestrow.Dispatch]\nCLSID=7c1f4d2e-0a9b-4e5c-8d3f-1b2a3c4d5e03\nKIND=dispatch\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Dispatch/Towns]\nALIAS=DEMO\nSQL=SELECT city FROM person\n\n"
           "[class Kestrow.Data]\nCLSID=7c1f4d2e-0a9b-4e5c-8d3f-1b2a3c4d5e04\nKIND=appserver\n"
           "LOGIN=none\n\n"
           "[provider Kestrow.Data/Items]\nALIAS=DEMO\nTABLE=item\nKEY=id\n\n"
           "[provider Kestrow.Data/Empty]\nALIAS=DEMO\nSQL=SELECT * FROM item WHERE id < 0\n\n"
           "[provider Kestrow.Data/Many]\nALIAS=DEMO\nTABLE=many\nKEY=id\n\n"
           "[provider Kestrow.Data/Words]\nALIAS=DEMO\nTABLE=words\n\n"
           "[provider Kestrow.Data/WordList]\nALIAS=DEMO\nSQL=SELECT * FROM words\n\n"
           "[user Kestrow.Data/alice]\nPASSWORD=" +
           hash + "\n";
}

// One server for the whole suite, registered in a temporary XDG_DATA_HOME, on a loopback port
// and on its local-activation socket in a temporary XDG_RUNTIME_DIR.
class CliRemoteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = new TempDir;
        ::mkdir(home_->File("run").c_str(), 0700);
        environment_ =
            "XDG_DATA_HOME=" + home_->File("data") + " XDG_RUNTIME_DIR=" + home_->File("run");
        const std::vector<std::string> env{"XDG_DATA_HOME=" + home_->File("data"),
                                           "XDG_RUNTIME_DIR=" + home_->File("run")};
        const std::string database = home_->File("people.db");
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        const int made = sqlite3_exec(db,
                                      "CREATE TABLE person(id INTEGER PRIMARY KEY, city TEXT);"
                                      "INSERT INTO person VALUES (1, 'Oslo');"
                                      "CREATE TABLE item(id INTEGER PRIMARY KEY, name VARCHAR(30),"
                                      " city VARCHAR(20), born DATE, at TIME, seen TIMESTAMP,"
                                      " score REAL, amount NUMERIC(10,2), cost MONEY,"
                                      " small SMALLINT, active BOOLEAN, note TEXT);"
                                      "INSERT INTO item VALUES"
                                      " (1, 'O''Brien', 'Oslo', '1970-03-05', '13:45:10',"
                                      "  '2020-02-29 13:45:10', 1.5, 12.25, 3.5, 7, 1,"
                                      "  'line\r\nnext'),"
                                      " (2, NULL, 'Rome', NULL, NULL, NULL, NULL, NULL, NULL,"
                                      "  NULL, NULL, NULL),"
                                      " (3, 'b', 'oslo', '2001-12-31', '00:00:00',"
                                      "  '1999-12-31 23:59:59', -2.25, -0.5, 0, -3, 0, ''),"
                                      " (4, 'B', 'Bonn', '1899-12-30', '23:59:59',"
                                      "  '2000-01-01 00:00:00', 1e20, 99999999.99, 12345.6789,"
                                      "  32767, 1, 'x'),"
                                      " (5, 'a', 'Oslo', '2024-06-01', '08:00:00',"
                                      "  '2024-06-01 08:00:00', 0.1, 0, -1, 0, 0,"
                                      "  'a rather long note that goes on and on past the seventy-"
                                      "five characters a line holds');"
                                      "CREATE INDEX item_city ON item(city, id);"
                                      // Rows for several batches; names that order by their
                                      // bytes; a score the mysql dialect cannot hold.
                                      "CREATE TABLE many(id INTEGER PRIMARY KEY, name TEXT,"
                                      " score REAL);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
                                      " FROM n WHERE i < 2600)"
                                      " INSERT INTO many SELECT i, CASE i % 3 WHEN 0 THEN 'b'"
                                      " WHEN 1 THEN 'B' ELSE 'a' END || (i % 7) || char(39) || 's',"
                                      " CASE WHEN i % 97 = 0 THEN NULL WHEN i = 1700 THEN 9e999"
                                      " ELSE i * 0.25 END FROM n;"
                                      "CREATE INDEX many_name ON many(name, id);"
                                      "CREATE INDEX item_name ON item(name, id);"
                                      // Texts apart by letter case and beyond ASCII, NULLs and
                                      // many rows alike, across batches.
                                      "CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT,"
                                      " n INTEGER, r REAL);"
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
                                      " FROM n WHERE i < 2600)"
                                      " INSERT INTO words SELECT i, CASE i % 7 WHEN 0 THEN 'b'"
                                      " WHEN 1 THEN 'B' WHEN 2 THEN 'a' WHEN 3 THEN 'é' WHEN 4"
                                      " THEN 'É' WHEN 5 THEN NULL ELSE 'a b' END,"
                                      " CASE WHEN i % 11 = 0 THEN NULL ELSE i % 5 END,"
                                      " CASE WHEN i % 13 = 0 THEN NULL ELSE (i % 4) * -0.5 END"
                                      " FROM n;"
                                      "CREATE INDEX words_word ON words(word);"
                                      "CREATE INDEX words_word_n ON words(word, n);"
                                      "CREATE INDEX words_n_word ON words(n, word);"
                                      "CREATE INDEX words_r_n_word ON words(r, n, word);",
                                      nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(made, SQLITE_OK);
        const std::string aliases = home_->File("aliases.conf");
        WriteBytes(aliases, "[DEMO]\nDRIVER=SQLITE\nPATH=" + database + "\n");

        const auto hashed = RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "secret\n");
        ASSERT_EQ(hashed.exitCode, 0) << hashed.err;
        const std::string config = home_->File("server.conf");
        WriteBytes(config, ServerConfig(aliases, hashed.out.substr(0, hashed.out.find('\n'))));
        const auto registered =
            RunAppServer(KESTROW_APPSERVER, {"--config", config, "register"}, env);
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        server_ = new TAppServerProcess(KESTROW_APPSERVER,
                                        {"--config", config, "--listen", "127.0.0.1:0"}, env);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete home_;
        home_ = nullptr;
    }

    // Runs kestrow-cli remote with the arguments, without a controlling terminal, so that a
    // password can only come from KESTROW_PASSWORD.
    TProgramRun Remote(const std::string& arguments, const std::string& environment = "") {
        return Cli("remote " + arguments, environment);
    }
    TProgramRun Cli(const std::string& arguments, const std::string& environment = "") {
        return RunProgram(dir_, "env -u KESTROW_PASSWORD " + environment_ + " " + environment +
                                    " setsid -w " + KESTROW_CLI + " " + arguments);
    }
    std::string Sockets() const {
        return "--type sockets --computer 127.0.0.1 --port " + std::to_string(server_->Port());
    }

    // The same run of generate on the local table and on the provider over it: the same bytes
    // in the output file.
    void ExpectSameGeneration(const std::string& options, bool someRecords) {
        const std::string local = dir_.File("local.sql"), remote = dir_.File("remote.sql");
        const TProgramRun made =
            Cli("--aliases " + home_->File("aliases.conf") +
                " generate --alias DEMO --table item --output " + local + " " + options);
        ASSERT_EQ(made.exitCode, 0) << options << ": " << made.err;
        const TProgramRun got =
            Remote(Sockets() + " --server Kestrow.Data generate --provider Items --output " +
                   remote + " " + options);
        ASSERT_EQ(got.exitCode, 0) << options << ": " << got.err;
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(ReadBytes(local).empty(), !someRecords) << options;
        EXPECT_EQ(ReadBytes(remote), ReadBytes(local)) << options;
        // The count and the elapsed time on standard error, as for the local run.
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), made.err.substr(0, made.err.find('\n')));
    }

    static TempDir* home_;
    static TAppServerProcess* server_;
    static std::string environment_;
    TempDir dir_;
};

TempDir* CliRemoteTest::home_ = nullptr;
TAppServerProcess* CliRemoteTest::server_ = nullptr;
std::string CliRemoteTest::environment_;

TEST_F(CliRemoteTest, ProvidersOverEveryWayToTheServer) {
    for (const std::string& way :
         {Sockets(), std::string("--type dcom"), std::string("--computer ''"),
          "--type ole --computer 127.0.0.1 --port " + std::to_string(server_->Port())}) {
        const TProgramRun result = Remote(way + " --server Kestrow.Open providers");
        EXPECT_EQ(result.exitCode, 0) << way << ": " << result.err;
        EXPECT_EQ(result.out, "People\nCities\n") << way;
        EXPECT_EQ(result.err, "") << way;
    }
}

TEST_F(CliRemoteTest, LoginWithThePasswordFromTheEnvironment) {
    const TProgramRun result = Remote(Sockets() + " --server Kestrow.Locked --user alice providers",
                                    "KESTROW_PASSWORD=secret");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "People\n");
    EXPECT_EQ(result.err, "");
}

// A refused login is reported; the providers are still listed where the server allows it, and
// the tool ends with 1.
TEST_F(CliRemoteTest, RefusedLogin) {
    TProgramRun result = Remote(Sockets() + " --server Kestrow.Open --user alice providers",
                              "KESTROW_PASSWORD=wrong");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "People\nCities\n");
    EXPECT_EQ(result.err, "Invalid user name or password\n");

    result = Remote(Sockets() + " --server Kestrow.Locked --user alice providers",
                    "KESTROW_PASSWORD=wrong");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Invalid user name or password\n"
              "Not logged in: this server requires a login first\n");
}

// A login the server does not answer within the call limit (KESTROW_CALL_LIMIT, here 2 s in place
// of the default 30 s) ends the run with one message.
TEST_F(CliRemoteTest, ACallThatRunsOutOfTimeIsReportedOnce) {
    std::string config = ReadBytes(home_->File("server.conf"));
    const std::string quick = "LOGIN DELAY MS=0\n";
    config.replace(config.find(quick), quick.size(), "LOGIN DELAY MS=50000\n");
    WriteBytes(dir_.File("slow.conf"), config);
    TAppServerProcess slow(KESTROW_APPSERVER,
                           {"--config", dir_.File("slow.conf"), "--listen", "127.0.0.1:0"},
                           {"XDG_RUNTIME_DIR=" + home_->File("run")});
    const TProgramRun result =
        Remote("--type sockets --computer 127.0.0.1 --port " + std::to_string(slow.Port()) +
                   " --server Kestrow.Locked --user alice providers",
               "KESTROW_PASSWORD=wrong KESTROW_CALL_LIMIT=2");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    const std::string message = "No answer from 127.0.0.1:" + std::to_string(slow.Port()) +
                                " within 2 s\n";
    EXPECT_EQ(result.err, message);
}

// A call limit that is not a whole number of seconds is refused before anything is sent.
TEST_F(CliRemoteTest, CallLimitThatIsNoNumberOfSecondsIsRefused) {
    for (const std::string value : {"", "0", "-1", "2s", "1.5", "86401", "99999999999"}) {
        const TProgramRun result = Remote(Sockets() + " --server Kestrow.Open providers",
                                          "KESTROW_CALL_LIMIT='" + value + "'");
        EXPECT_EQ(result.exitCode, 1) << value;
        EXPECT_EQ(result.out, "") << value;
        EXPECT_EQ(result.err, "KESTROW_CALL_LIMIT='" + value +
                                  "' is not a number of seconds from 1 to 86400\n")
            << value;
    }
}

// Without KESTROW_PASSWORD and without a terminal there is no password to send: nothing is
// sent.
TEST_F(CliRemoteTest, NoPasswordToBeHad) {
    const TProgramRun result = Remote(Sockets() + " --server Kestrow.Locked --user alice providers");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("No password for the login of alice"), std::string::npos)
        << result.err;
}

// A class that offers its operations only late-bound answers with --force-appserver; without it
// the tool asks it as an older provider server, which it is not.
TEST_F(CliRemoteTest, ForceAppServer) {
    TProgramRun result = Remote(Sockets() + " --server Kestrow.Dispatch --force-appserver providers");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Towns\n");

    result = Remote(Sockets() + " --server Kestrow.Dispatch providers");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Method 'GetProviderNames' not supported by automation object\n");
}

struct Failure {
    const char* arguments;
    int status;
    const char* message;  // the first line of standard error
};

// Every field type the engine gives, all records or some fields of an ordered run from the
// third record on, in the classic form and for the target dialects with their options: the
// remote run writes what the local run writes. A conflict clause finds rows by the provider's
// key as the local run finds them by the table's primary key.
TEST_F(CliRemoteTest, GenerationOnAProviderIsTheLocalGeneration) {
    // An integer stored in the MONEY column reaches the client as a double, which a dialect
    // writes as 0.0 where the local run writes the integer 0; the classic form writes both alike.
    const std::string noCost =
        " --fields id,name,city,born,at,seen,score,amount,small,active,note";
    const std::pair<std::string, bool> runs[] = {
        {"--as ITEM", true},
        {"--as '\"Item list\"' --start first", true},
        {"--as T --fields note,id,name --order 'city;id' --start 3", true},
        {"--as T --fields amount,cost,score --order 'name;id' --start 1", true},
        {"--as T --start 9", false},
        {"--as T --dialect sqlite --rows-per-statement 2 --transaction --commit-every 3" + noCost,
         true},
        {"--as T --dialect postgres --on-conflict update --order 'name;id'" + noCost, true},
        {"--as T --dialect mysql --on-conflict skip --key name --fields id,name", true},
    };
    for (const auto& [options, someRecords] : runs) ExpectSameGeneration(options, someRecords);
}

// A provider of several batches, in the dialects' shapes, in the order of delivery and in an
// order, from a record past the first batch: the remote run writes what the local run writes,
// also when a value stops it part way (the infinity in record 1700 for the mysql dialect).
TEST_F(CliRemoteTest, GenerationAcrossBatchesIsTheLocalGeneration) {
    const std::pair<const char*, int> runs[] = {
        {"--as M --dialect sqlite --rows-per-statement 300 --transaction --commit-every 700", 0},
        {"--as M --dialect postgres --start 1234", 0},
        {"--as M --fields name,id --order 'name;id' --start 2000", 0},
        {"--as M --dialect postgres --rows-per-statement 7 --order 'name;id'", 0},
        {"--as M --dialect mysql", 1},
        {"--as M --dialect mysql --rows-per-statement 500 --transaction --order 'name;id'", 1},
    };
    for (const auto& [options, status] : runs) {
        const std::string local = dir_.File("local.sql"), remote = dir_.File("remote.sql");
        const TProgramRun made =
            Cli("--aliases " + home_->File("aliases.conf") +
                " generate --alias DEMO --table many --output " + local + " " + options);
        ASSERT_EQ(made.exitCode, status) << options << ": " << made.err;
        const TProgramRun got =
            Remote(Sockets() + " --server Kestrow.Data generate --provider Many --output " +
                   remote + " " + options);
        EXPECT_EQ(got.exitCode, status) << options << ": " << got.err;
        EXPECT_FALSE(ReadBytes(local).empty()) << options;
        EXPECT_EQ(ReadBytes(remote), ReadBytes(local)) << options;
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')), made.err.substr(0, made.err.find('\n')))
            << options;
    }
}

// An order on texts apart by letter case and beyond ASCII, with NULLs and many equal rows, on
// one field or several: the server reads the table's rows in it, the client orders the
// statement's rows itself as its dataset does, and both write what the local run writes.
TEST_F(CliRemoteTest, AnOrderTheServerReadsInIsTheDatasetsOrder) {
    for (const std::string order : {"word", "word;n", "n;word", "r;n;word", "id"}) {
        for (const std::string shape : {"", " --dialect postgres --rows-per-statement 100"}) {
            const std::string options = "--as W --order '" + order + "'" + shape;
            const std::string local = dir_.File("local.sql");
            const TProgramRun made = Cli("--aliases " + home_->File("aliases.conf") +
                                         " generate --alias DEMO --table words --output " + local +
                                         " " + options);
            ASSERT_EQ(made.exitCode, 0) << options << ": " << made.err;
            for (const char* provider : {"Words", "WordList"}) {
                const std::string remote = dir_.File("remote.sql");
                const TProgramRun got =
                    Remote(Sockets() + " --server Kestrow.Data generate --provider " + provider +
                           " --output " + remote + " " + options);
                ASSERT_EQ(got.exitCode, 0) << provider << " " << options << ": " << got.err;
                EXPECT_EQ(ReadBytes(remote), ReadBytes(local)) << provider << " " << options;
            }
        }
    }
}

// The README's example on the demo database's Customers (a table with a blob), with its field
// list as written there; without the list the blob stops the classic form.
TEST_F(CliRemoteTest, TheReadmeCustomersExampleRuns) {
    const std::string config = dir_.File("demo-server.conf");
    const auto hashed = RunAppServer(KESTROW_APPSERVER, {"passwd"}, {}, "secret\n");
    ASSERT_EQ(hashed.exitCode, 0) << hashed.err;
    WriteBytes(config, "[class Kestrow.Demo]\nCLSID=9d2c6a51-7e1b-4f3a-b0c4-2a6e8f1d3c70\n"
                       "KIND=appserver\nLOGIN=required\n\n"
                       "[provider Kestrow.Demo/Customers]\nALIAS=DEMO\nTABLE=CUSTOMERS\nKEY=id\n\n"
                       "[user Kestrow.Demo/alice]\nPASSWORD=" +
                           hashed.out.substr(0, hashed.out.find('\n')) + "\n");
    const std::string ownConfig = "XDG_CONFIG_HOME=" + dir_.File("config");
    ASSERT_EQ(RunAppServer(KESTROW_APPSERVER, {"--config", config, "register"},
                           {"XDG_DATA_HOME=" + home_->File("data"), ownConfig})
                  .exitCode,
              0);
    TAppServerProcess demo(KESTROW_APPSERVER, {"--config", config, "--listen", "127.0.0.1:0"},
                           {ownConfig});
    const std::string to = "--type sockets --computer 127.0.0.1 --port " +
                           std::to_string(demo.Port()) + " --server Kestrow.Demo --user alice";
    const std::string example =
        " generate --provider Customers --order 'name;id'"
        " --fields id,name,city,balance,credit_limit,vip,born,rating,visits,last_seen,remarks"
        " --as CUSTOMERS --output " + dir_.File("customers.sql");
    const TProgramRun run = Remote(to + example, "KESTROW_PASSWORD=secret");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "Done: 12 records.");
    EXPECT_NE(ReadBytes(dir_.File("customers.sql")).find("INSERT INTO CUSTOMERS"), std::string::npos);
    const TProgramRun whole = Remote(to + " generate --provider Customers --as CUSTOMERS --output " +
                                       dir_.File("all.sql"),
                                   "KESTROW_PASSWORD=secret");
    EXPECT_EQ(whole.exitCode, 1);
    EXPECT_NE(whole.err.find("Field: portrait. Data type not suported"), std::string::npos)
        << whole.err;
}

// With --create-table the table is made from the provider's field definitions, its key as the
// primary key: the script loads into an empty SQLite file, and again over it, the table dropped
// first.
TEST_F(CliRemoteTest, CreateTableFromTheProvidersFields) {
    const std::string script = dir_.File("created.sql");
    const TProgramRun got =
        Remote(Sockets() + " --server Kestrow.Data generate --provider Items --as T --output " +
               script +
               " --fields id,name,city,score --dialect sqlite --create-table --drop-table"
               " --on-conflict update");
    ASSERT_EQ(got.exitCode, 0) << got.err;
    SqliteFixture copy("");
    // The engine's message, empty when the whole script loaded.
    const auto load = [&copy, &script] {
        try {
            copy.Exec(ReadBytes(script));
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    ASSERT_EQ(load(), "") << ReadBytes(script);
    EXPECT_EQ(copy.Scalar("SELECT group_concat(name) FROM pragma_table_info('T') WHERE pk > 0"),
              "id");
    const std::string rows =
        "SELECT group_concat(quote(id) || quote(name) || quote(city) || quote(score), ';')"
        " FROM (SELECT * FROM T ORDER BY id)";
    const std::string first = copy.Scalar(rows);
    EXPECT_EQ(first,
              "1'O''Brien''Oslo'1.5;2NULL'Rome'NULL;3'b''oslo'-2.25;4'B''Bonn'1.0e+20;"
              "5'a''Oslo'0.1");
    ASSERT_EQ(load(), "");
    EXPECT_EQ(copy.Scalar(rows), first);
}

// Without --output the statements go to standard output.
TEST_F(CliRemoteTest, GenerationToStandardOutput) {
    const TProgramRun got =
        Remote(Sockets() +
               " --server Kestrow.Data generate --provider Items --as P --fields id"
               " --order name");
    ASSERT_EQ(got.exitCode, 0) << got.err;
    std::string expected;
    for (const char* id : {"2", "4", "1", "5", "3"}) {
        expected += std::string("INSERT INTO P \r\n(id)\r\nVALUES \r\n(") + id + ");\r\n\r\n";
    }
    EXPECT_EQ(got.out, expected);
}

// A provider without records writes an empty file, as the local run does on an empty result.
TEST_F(CliRemoteTest, GenerationOnAnEmptyProvider) {
    const std::string output = dir_.File("empty.sql");
    WriteBytes(output, "kept");
    const TProgramRun got = Remote(Sockets() +
                                 " --server Kestrow.Data generate --provider Empty"
                                 " --as P --output " +
                                 output);
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "");
    // The file is left as it was, and the tool says so.
    EXPECT_EQ(ReadBytes(output), "kept");
    EXPECT_EQ(got.err.substr(0, got.err.find("Time: ")),
              "Done: 0 records.\nNo records: the file " + output + " was left unchanged.\n");
}

// Failures of the remote run exit with 1 and their message; nothing is written. A refused login
// ends the run before the provider is opened.
TEST_F(CliRemoteTest, GenerationFailures) {
    const std::string head = Sockets() + " --server Kestrow.Data generate --as P --output ";
    const Failure failures[] = {
        {"--provider Nowhere", 1, "Provider name \"Nowhere\" was not recognized by the server"},
        {"--provider Items --order 'city;nowhere'", 1, "cdClient: Field 'nowhere' not found"},
        {"--provider Items --fields id,nowhere", 1, "cdClient: Field 'nowhere' not found"},
        {"--provider Items --fields ''", 1, "cdClient: Field '' not found"},
        {"--provider Items --user alice", 1, "Invalid user name or password"},
        {"", 2, "kestrow-cli: --provider is required"},
        {"--provider Items --start 0", 2,
         "kestrow-cli: --start takes 'first' or a record number from 1"},
        {"--provider Empty --dialect sqlite --on-conflict skip", 2,
         "kestrow-cli: --on-conflict skip and update need --key FIELDS for the provider Empty, "
         "which has no key"},
    };
    for (const Failure& failure : failures) {
        const std::string output = dir_.File("failed.sql");
        const TProgramRun result =
            Remote(head + output + " " + failure.arguments, "KESTROW_PASSWORD=wrong");
        EXPECT_EQ(result.exitCode, failure.status) << failure.arguments;
        EXPECT_EQ(result.out, "") << failure.arguments;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), failure.message)
            << failure.arguments;
        EXPECT_EQ(::access(output.c_str(), F_OK), -1) << failure.arguments;
    }
    const TProgramRun noServer = Remote("--type sockets generate --provider Items --as P");
    EXPECT_EQ(noServer.exitCode, 2);
    EXPECT_EQ(noServer.err.substr(0, noServer.err.find('\n')), "kestrow-cli: --server is required");
}

// Failures of the connect exit with 1 and their message; a wrong command line exits with 2 and
// the usage.
TEST_F(CliRemoteTest, ExitCodes) {
    const Failure failures[] = {
        {"--port 21x --server Kestrow.Open providers", 1, "'21x' is not a valid integer value"},
        {"--server '' providers", 1,
         "Cannot connect, msRemote must contain a valid ServerName or ServerGUID"},
        {"--server Kestrow.Nowhere providers", 1, "Invalid class string"},
        {"--type sockets --server Kestrow.Open providers", 1, "No address specified"},
        {"--computer elsewhere.invalid --server Kestrow.Open providers", 1, "DCOM not installed"},
        {"providers", 2, "kestrow-cli: --server is required"},
        {"--server Kestrow.Open", 2, "kestrow-cli: remote takes the command providers or generate"},
        {"--server Kestrow.Open providers tables", 2,
         "kestrow-cli: remote takes the command providers or generate"},
        {"--type corba --server Kestrow.Open providers", 2,
         "kestrow-cli: --type takes dcom, sockets or ole"},
        {"--server Kestrow.Open --user alice --password secret providers", 2,
         "kestrow-cli: unknown option --password"},
    };
    for (const Failure& failure : failures) {
        const TProgramRun result = Remote(failure.arguments);
        EXPECT_EQ(result.exitCode, failure.status) << failure.arguments;
        EXPECT_EQ(result.out, "") << failure.arguments;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), failure.message)
            << failure.arguments;
    }
}

}  // namespace
