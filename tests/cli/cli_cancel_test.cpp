// Ctrl+C during kestrow-cli generate and exec: the real program runs as a child process and gets
// SIGINT once its work is seen under way (the output file grown, the database written to).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "generate/script_output.h"
#include "generate/test_support.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/sqlite_fixture.h"
#include "support/appserver_process.h"

namespace {

using namespace std::chrono_literals;
using namespace kestrow::testing;

// kestrow-cli as a child process; killed and reaped should the test leave before its end.
class TCliRun {
  public:
    explicit TCliRun(const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {}) {
        std::vector<std::string> environment{"LC_ALL=C"};
        environment.insert(environment.end(), env.begin(), env.end());
        // A test run in the background inherits SIGINT ignored, which the program keeps ignoring.
        std::vector<std::string> command{"--default-signal=INT", KESTROW_CLI};
        command.insert(command.end(), args.begin(), args.end());
        child_ = appserver_process_detail::StartChild("/usr/bin/env", command, environment);
        close(child_.in);
    }
    ~TCliRun() {
        if (!ended_) {
            kill(child_.pid, SIGKILL);
            int status = 0;
            waitpid(child_.pid, &status, 0);
        }
        close(child_.out);
        close(child_.err);
    }
    TCliRun(const TCliRun&) = delete;
    TCliRun& operator=(const TCliRun&) = delete;

    // Ctrl+C once `ready` holds, then the exit code as Finish gives it. A program that ends before
    // (or that `ready` never holds for) gets no signal and ends with its own code (-1: killed).
    int InterruptWhen(const std::function<bool()>& ready) {
        if (WaitFor(ready)) kill(child_.pid, SIGINT);
        return Finish();
    }

    const std::string& Err() const { return err_; }

  private:
    // Waits for the end, killing the program after `limit` (exit code -1 then).
    int Finish(std::chrono::seconds limit = 120s) {
        if (!ended_) {
            int status = 0;
            if (appserver_process_detail::WaitForExit(child_.pid, limit, status)) {
                Ended(status);
            } else {
                kill(child_.pid, SIGKILL);
                appserver_process_detail::WaitForExit(child_.pid, 30s, status);
                ended_ = true;
                exitCode_ = -1;
            }
        }
        // The program wrote little to standard error: the pipe held it all.
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(child_.err, buffer, sizeof buffer)) > 0) {
            err_.append(buffer, static_cast<std::size_t>(n));
        }
        return exitCode_;
    }

    // Polls `ready` while the program runs. False when it ended first or `limit` passed.
    bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ready()) return true;
            int status = 0;
            if (waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
                Ended(status);
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    void Ended(int status) {
        ended_ = true;
        exitCode_ = appserver_process_detail::ExitCodeOf(status);
    }

    appserver_process_detail::TChild child_;
    bool ended_ = false;
    int exitCode_ = -1;
    std::string err_;
};

std::int64_t FileSize(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The last line of standard error.
std::string LastLine(const std::string& err) {
    const std::size_t end = err.empty() || err.back() != '\n' ? err.size() : err.size() - 1;
    const std::size_t start = err.rfind('\n', end == 0 ? 0 : end - 1);
    return err.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// N of "Cancelled after N WHAT." as standard error's last line; -1 when it is something else.
std::int64_t CancelledAfter(const std::string& err, const std::string& what) {
    std::smatch match;
    const std::string line = LastLine(err);
    if (!std::regex_match(line, match, std::regex("Cancelled after ([0-9]+) " + what + "\\."))) {
        return -1;
    }
    return std::stoll(match[1]);
}

// A numbered INSERT a line, for ids from `first` on.
std::string Inserts(const std::string& table, int first, int count) {
    std::string script;
    for (int id = first; id < first + count; ++id) {
        script += "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", 'row " +
                  std::to_string(id) + "');\n";
    }
    return script;
}

// ---- generate ----

constexpr std::int64_t kSourceRecords = 1000000;

class CliCancelGenerate : public ::testing::Test {
  protected:
    // A million records of the source; the copies have its layout and no records.
    static constexpr const char* kTable =
        "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, amount INTEGER);";

    void SetUp() override {
        source.Exec(
            "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
            "WHERE x < " +
            std::to_string(kSourceRecords) +
            ") SELECT x, 'name ''' || x || '''', x * 7 - 3 FROM c;");
        WriteBytes(aliases, "[SRC]\nDRIVER=SQLITE\nPATH=" + source.Path() +
                                "\n[COPY]\nDRIVER=SQLITE\nPATH=" + viaExec.Path() + "\n");
    }

    // How many records of a copy equal the source's of the same id.
    std::int64_t Matching(const SqliteFixture& copy) const {
        sqlite3* db = nullptr;
        sqlite3_open(copy.Path().c_str(), &db);
        sqlite3_stmt* attach = nullptr;
        sqlite3_prepare_v2(db, "ATTACH ? AS src", -1, &attach, nullptr);
        sqlite3_bind_text(attach, 1, source.Path().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(attach);
        sqlite3_finalize(attach);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM t c JOIN src.t s USING (id) "
                           "WHERE c.name IS s.name AND c.amount IS s.amount",
                           -1, &count, nullptr);
        const std::int64_t matching =
            sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_close(db);
        return matching;
    }

    SqliteFixture source{kTable};
    SqliteFixture viaExec{kTable};
    SqliteFixture viaShell{kTable};
    std::string aliases = source.Dir().File("aliases.conf");
    std::string output = source.Dir().File("out.sql");
};

// Interrupted part way, the run ends its file at a statement's end (with --transaction, at a
// COMMIT), says how many records it holds and exits with 130; the file loads through exec and the
// sqlite3 shell and gives back exactly those records. A compressed file decompresses to such a
// script.
TEST_F(CliCancelGenerate, FileEndsAtACompleteStatementAndLoads) {
    struct Case {
        std::vector<std::string> options;
        std::string fileEnd;
        std::int64_t recordsPerStep;  // the count is a multiple of it
        // exec loads a file without transactions in one, else each statement waits for the disk
        std::vector<std::string> loadOptions;
        std::string suffix;  // of a compressed output
        std::string reader;  // the program that decompresses it
    };
    const std::vector<std::string> grouped = {"--dialect",     "sqlite", "--rows-per-statement",
                                              "100",           "--transaction",
                                              "--commit-every", "1000"};
    const std::vector<Case> cases = {
        {{}, ");\r\n\r\n", 1, {"--transaction"}, "", ""},
        {grouped, "COMMIT;\r\n\r\n", 1000, {}, "", ""},
        {{}, ");\r\n\r\n", 1, {"--transaction"}, ".gz", "zcat"},
        {grouped, "COMMIT;\r\n\r\n", 1000, {}, ".zst", "zstdcat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.options.empty() ? "classic" : "sqlite, grouped") + c.suffix);
        viaExec.Exec("DELETE FROM t;");
        viaShell.Exec("DELETE FROM t;");
        const std::string written = output + c.suffix;
        std::vector<std::string> args{"--aliases", aliases,    "generate", "--alias",
                                      "SRC",       "--table",  "t",        "--as",
                                      "t",         "--output", written};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::remove(output.c_str());
        std::remove(written.c_str());

        TCliRun run(args);
        // Compressed, a megabyte of the file holds several of the script.
        const std::int64_t grown = c.suffix.empty() ? (1 << 20) : (1 << 18);
        ASSERT_EQ(run.InterruptWhen([&] { return FileSize(written) > grown; }), 130)
            << run.Err();
        const std::int64_t records = CancelledAfter(run.Err(), "records");
        ASSERT_GT(records, 0) << run.Err();
        EXPECT_LT(records, kSourceRecords);
        EXPECT_EQ(records % c.recordsPerStep, 0) << records;

        if (!c.reader.empty()) {
            const TAppServerRun unpacked = RunAppServer(
                "/bin/sh", {"-c", c.reader + " \"$0\" > \"$1\"", written, output}, {}, {}, 300s);
            ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
        }
        const std::string script = ReadBytes(output);
        EXPECT_TRUE(EndsWith(script, c.fileEnd)) << script.substr(script.size() - 200);

        std::vector<std::string> load{"--aliases", aliases, "exec", "--alias", "COPY"};
        load.insert(load.end(), c.loadOptions.begin(), c.loadOptions.end());
        load.push_back(output);
        const TAppServerRun loaded = RunAppServer(KESTROW_CLI, load, {"LC_ALL=C"}, {}, 300s);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
        // The shell commits each statement of a file without transactions: not to disk, for speed.
        const TAppServerRun shell =
            RunAppServer("/usr/bin/sqlite3",
                         {"-bail", viaShell.Path(), "PRAGMA synchronous = OFF", ".read " + output},
                         {}, {}, 300s);
        EXPECT_EQ(shell.exitCode, 0) << shell.err;
        EXPECT_EQ(shell.err, "");

        for (const SqliteFixture* copy : {&viaExec, &viaShell}) {
            EXPECT_EQ(copy->Scalar("SELECT count(*) FROM t"), std::to_string(records));
            EXPECT_EQ(copy->Scalar("SELECT max(id) FROM t"), std::to_string(records));
            EXPECT_EQ(Matching(*copy), records);
        }
    }
}

// Interrupted in the middle of a compressed run cut into parts, the run leaves every part up to
// the last COMMIT, names them and their records, and exits with 130; each part loads alone, in
// order they give back exactly those records, and the part after them is gone.
TEST_F(CliCancelGenerate, ASplitCompressedRunKeepsItsWholePartsAndSaysWhatTheyHold) {
    const std::string written = source.Dir().File("parts.sql.zst");
    const auto part = [&](int number) { return kestrow::PartFileName(written, number); };
    TCliRun run({"--aliases", aliases,         "generate",
                 "--alias",   "SRC",           "--table",
                 "t",         "--as",          "t",
                 "--dialect", "sqlite",        "--rows-per-statement",
                 "100",       "--transaction", "--commit-every",
                 "1000",      "--split-rows",  "50000",
                 "--output",  written});
    ASSERT_EQ(run.InterruptWhen([&] { return FileSize(part(3)) > (1 << 16); }), 130) << run.Err();
    std::smatch said;
    ASSERT_TRUE(
        std::regex_search(run.Err(), said, std::regex("Cancelled after ([0-9]+) records\\.")))
        << run.Err();
    const std::int64_t records = std::stoll(said[1]);
    ASSERT_GE(records, 100000) << run.Err();
    EXPECT_LT(records, kSourceRecords);
    EXPECT_EQ(records % 1000, 0) << records;
    const int parts = static_cast<int>((records + 49999) / 50000);
    EXPECT_NE(run.Err().find("The parts " + part(1) + " to " + part(parts) + " hold " +
                             std::to_string(records) + " records."),
              std::string::npos)
        << run.Err();
    EXPECT_LT(FileSize(part(parts + 1)), 0);

    std::int64_t loaded = 0;
    for (int number = 1; number <= parts; ++number) {
        // Alone: into an empty copy; in order: into the copy that keeps them all.
        viaExec.Exec("DELETE FROM t;");
        for (const SqliteFixture* copy : {&viaExec, &viaShell}) {
            const TAppServerRun shell = RunAppServer(
                "/bin/sh",
                {"-c", "zstdcat \"$0\" | sqlite3 -bail \"$1\"", part(number), copy->Path()}, {}, {},
                300s);
            ASSERT_EQ(shell.exitCode, 0) << part(number) << shell.err;
        }
        const std::int64_t inPart = std::min<std::int64_t>(50000, records - loaded);
        EXPECT_EQ(viaExec.Scalar("SELECT count(*) FROM t"), std::to_string(inPart)) << number;
        loaded += inPart;
    }
    EXPECT_EQ(viaShell.Scalar("SELECT count(*) FROM t"), std::to_string(records));
    EXPECT_EQ(Matching(viaShell), records);
}

// ---- exec on SQLite ----

class CliCancelExec : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(aliases, "[DATA]\nDRIVER=SQLITE\nPATH=" + db.Path() + "\n");
    }

    std::string Rows() const {
        return db.Scalar(
            "SELECT coalesce(group_concat(id || ':' || name, ','), '') "
            "FROM (SELECT * FROM t ORDER BY id)");
    }
    // Whether a write of the database is under way: its rollback journal exists.
    bool Writing() const { return FileSize(db.Path() + "-journal") >= 0; }

    SqliteFixture db{
        "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO t VALUES (1, 'a'), (2, 'b');"};
    std::string aliases = db.Dir().File("aliases.conf");
    std::string scriptFile = db.Dir().File("script.sql");
};

// The end of standard error when a script that began a transaction on line 1 is stopped after
// its third statement, inside that transaction.
const std::string kOwnTransactionStopped =
    "\nCancelled after 3 statements.\nThe script left a transaction open (begun on line 1); "
    "everything since it began has been rolled back\n";

// A statement that would run for hours unless interrupted: it writes row after row.
const std::string kEndlessInsert =
    "INSERT INTO t SELECT x, 'endless' FROM (WITH RECURSIVE c(x) AS (SELECT 1000000 UNION ALL "
    "SELECT x + 1 FROM c WHERE x < 1000000000000) SELECT x FROM c);\n";

// With --transaction the run stops between statements or inside a long one, everything is
// rolled back, and it says so.
TEST_F(CliCancelExec, TransactionIsRolledBack) {
    const std::vector<std::string> scripts = {
        "DELETE FROM t;\n" + Inserts("t", 100, 400000),
        "DELETE FROM t;\n" + kEndlessInsert,
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script.substr(0, 60));
        WriteBytes(scriptFile, script);
        TCliRun run({"--aliases", aliases, "exec", "--alias", "DATA", "--transaction", scriptFile});
        ASSERT_EQ(run.InterruptWhen([&] { return Writing(); }), 130) << run.Err();
        EXPECT_EQ(LastLine(run.Err()), "Cancelled: the transaction was rolled back.");
        EXPECT_TRUE(std::regex_search(run.Err(), std::regex("^Time: ")));
        EXPECT_EQ(Rows(), "1:a,2:b");
        EXPECT_FALSE(Writing());
    }
}

// Without --transaction what ran stays: exactly the statements the message counts.
TEST_F(CliCancelExec, StatementsThatRanStay) {
    struct Case {
        std::string script;
        std::function<bool()> underWay;
    };
    const std::int64_t size = FileSize(db.Path());
    const std::vector<Case> cases = {
        // Each statement commits: the file grows as they run (slowly, each waits for the disk).
        {Inserts("t", 100, 400000), [&] { return FileSize(db.Path()) > size; }},
        // The endless statement's own transaction writes its journal.
        {Inserts("t", 100, 2) + kEndlessInsert, [&] { return Writing(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 60));
        db.Exec("DELETE FROM t WHERE id > 2;");
        WriteBytes(scriptFile, c.script);
        TCliRun run({"--aliases", aliases, "exec", "--alias", "DATA", scriptFile});
        ASSERT_EQ(run.InterruptWhen(c.underWay), 130) << run.Err();
        const std::int64_t statements = CancelledAfter(run.Err(), "statements");
        ASSERT_GE(statements, 0) << run.Err();
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE id >= 100"), std::to_string(statements));
        EXPECT_EQ(db.Scalar("SELECT coalesce(max(id), 99) FROM t"),
                  std::to_string(99 + statements));
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE name = 'endless'"), "0");
    }
}

// Without --transaction, a transaction the script began and had open when it was stopped is
// rolled back (SQLite does so itself with the interrupted statement) and that is said.
TEST_F(CliCancelExec, TheScriptsOwnTransactionIsRolledBackAndSaid) {
    WriteBytes(scriptFile,
               Inserts("t", 100, 1) + "BEGIN;\n" + Inserts("t", 101, 1) + kEndlessInsert);
    const std::int64_t size = FileSize(db.Path());
    TCliRun run({"--aliases", aliases, "exec", "--alias", "DATA", scriptFile});
    // The endless statement has written well past the page cache.
    ASSERT_EQ(run.InterruptWhen([&] { return FileSize(db.Path()) > size + (8 << 20); }), 130)
        << run.Err();
    EXPECT_TRUE(EndsWith(run.Err(), kOwnTransactionStopped)) << run.Err();
    EXPECT_EQ(Rows(), "1:a,2:b,100:row 100");
    EXPECT_FALSE(Writing());
}

// ---- exec on PostgreSQL ----

class CliCancelPg : public ::testing::Test {
  protected:
    void SetUp() override {
        PgExecAsSuperuser(
            "DROP TABLE IF EXISTS cancel_t; CREATE TABLE cancel_t(id int PRIMARY KEY, name text);"
            "INSERT INTO cancel_t VALUES (1, 'a'), (2, 'b'); GRANT ALL ON cancel_t TO " +
            server.user + ";");
        WriteBytes(aliases, PgTestAliasText(server));
    }
    void TearDown() override { PgExecAsSuperuser("DROP TABLE IF EXISTS cancel_t;"); }

    TCliRun Exec(const std::string& script, const std::vector<std::string>& options) {
        WriteBytes(scriptFile, script);
        std::vector<std::string> args{"--aliases", aliases,  "exec",     "--alias",
                                      "PG",        "--user", server.user};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(scriptFile);
        return TCliRun(args, {"KESTROW_PASSWORD=" + server.password});
    }
    // Whether the tool's session is as `condition` on pg_stat_activity says.
    bool Session(const std::string& condition) const {
        return PgExecAsSuperuser("SELECT count(*) FROM pg_stat_activity WHERE usename = '" +
                                 server.user + "' AND datname = current_database() AND " +
                                 condition) != "0";
    }
    bool Sleeping() const { return Session("query LIKE '%pg_sleep%' AND state = 'active'"); }
    std::string Rows() const {
        return PgExecAsSuperuser(
            "SELECT coalesce(string_agg(id || ':' || name, ',' ORDER BY id), '') FROM cancel_t");
    }

    TPgTestServer server = PgTestServer();
    TempDir dir;
    std::string aliases = dir.File("aliases.conf");
    std::string scriptFile = dir.File("script.sql");
};

// With --transaction: stopped among many statements or in a long one, nothing stays.
TEST_F(CliCancelPg, TransactionIsRolledBack) {
    const std::vector<std::string> scripts = {
        "DELETE FROM cancel_t;\n" + Inserts("cancel_t", 100, 300000),
        "DELETE FROM cancel_t;\nSELECT pg_sleep(3600);\n" + Inserts("cancel_t", 100, 10),
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script.substr(0, 60));
        TCliRun run = Exec(script, {"--transaction"});
        ASSERT_EQ(run.InterruptWhen([&] { return Session("backend_xid IS NOT NULL"); }), 130)
            << run.Err();
        EXPECT_EQ(LastLine(run.Err()), "Cancelled: the transaction was rolled back.");
        EXPECT_EQ(Rows(), "1:a,2:b");
    }
}

// Without --transaction the statement running is cancelled on the server and the ones before it
// stay.
TEST_F(CliCancelPg, LongStatementIsCancelledAndWhatRanStays) {
    TCliRun run = Exec(
        Inserts("cancel_t", 100, 2) + "SELECT pg_sleep(3600);\n" + Inserts("cancel_t", 200, 2), {});
    ASSERT_EQ(run.InterruptWhen([&] { return Sleeping(); }), 130) << run.Err();
    EXPECT_EQ(LastLine(run.Err()), "Cancelled after 2 statements.");
    EXPECT_EQ(Rows(), "1:a,2:b,100:row 100,101:row 101");
}

// The same on PostgreSQL, where the cancelled statement leaves the transaction failed and open.
TEST_F(CliCancelPg, TheScriptsOwnTransactionIsRolledBackAndSaid) {
    TCliRun run = Exec(Inserts("cancel_t", 100, 1) + "BEGIN;\n" + Inserts("cancel_t", 101, 1) +
                           "SELECT pg_sleep(3600);\n",
                       {});
    ASSERT_EQ(run.InterruptWhen([&] { return Sleeping(); }), 130) << run.Err();
    EXPECT_TRUE(EndsWith(run.Err(), kOwnTransactionStopped)) << run.Err();
    EXPECT_EQ(Rows(), "1:a,2:b,100:row 100");
}

}  // namespace
