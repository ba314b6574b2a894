// Scripts read from files piece by piece: the same lines and statements as from memory whatever
// the size of the pieces, bounded memory for endless input, and NUL bytes and overlong
// statements refused at their line before they run.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "generate/test_support.h"
#include "script/recording_connection.h"
#include "script/sql_script.h"
#include "sources/engine/sqlite/sqlite_driver.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::RecordingFixture;
using testing::SqliteFixture;
using testing::TempDir;
using testing::WriteBytes;

// Reads lines until AtEnd and expects no fault on any of them.
std::vector<std::string> LinesOf(TLineReader& reader) {
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        lines.emplace_back(reader.Next());
        EXPECT_EQ(reader.Fault(), TLineFault::None) << "line " << reader.Index();
    }
    return lines;
}

// Tags each statement with " @" and its line, so that one comparison covers both text and line.
std::vector<std::string> StatementsOf(TStatementCutter& cutter) {
    std::vector<std::string> statements;
    while (cutter.Next()) statements.push_back(cutter.Text() + " @" + std::to_string(cutter.Line()));
    return statements;
}

// Texts whose line breaks, literals and terminators fall on every place of a small piece.
std::vector<std::string> Texts() {
    // The last text has a 300-byte line and 50 trailing blanks, longer than any piece size used
    // below.
    return {
        "",
        "\n",
        "\r\n\r\n",
        "INSERT A;\r\nINSERT B;\rINSERT C;\n",
        "INSERT A\r\rINSERT B\r\n/\r\n",
        "INSERT A; INSERT B;\nINSERT C\nMORE;\nINSERT D",
        "INSERT INTO t VALUES ('first  \r\n\r\n   indented', 2);\nINSERT B;\r",
        "  \t INSERT A  ;   tail\n\n\n" + std::string(300, 'x') + ";\r\n" + std::string(50, ' '),
    };
}

TEST(ScriptFile, PiecesGiveTheLinesAndStatementsOfTheTextInMemory) {
    TempDir dir;
    const std::string fileName = dir.File("script.sql");
    for (const std::string& text : Texts()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        WriteBytes(fileName, text);
        // The in-memory reader and cutter give the lines and statements the file must reproduce.
        TLineReader inMemory(text);
        const std::vector<std::string> lines = LinesOf(inMemory);
        TStatementCutter memoryCutter(text, TCutRules{});
        const std::vector<std::string> statements = StatementsOf(memoryCutter);

        const TScriptText script = OpenScriptFile(fileName);
        EXPECT_EQ(script.Size(), text.size());
        // Only an empty file has no lines.
        EXPECT_EQ(script.HasLines(), !text.empty());
        // Pieces of 1, 2 or 3 bytes split "\r\n" pairs and literals across reads. Offset ending at
        // the text's size shows that every byte was consumed.
        for (const std::size_t piece : {1, 2, 3, 5, 64}) {
            SCOPED_TRACE("piece " + std::to_string(piece));
            TLineReader reader(*script.File(), kMaxStatementBytes, piece);
            EXPECT_EQ(LinesOf(reader), lines);
            EXPECT_EQ(reader.Offset(), text.size());
        }
        TStatementCutter fileCutter(script, TCutRules{});
        EXPECT_EQ(StatementsOf(fileCutter), statements);
    }
}

// Writes `bytes` into a pipe again and again until its reading end is closed.
class TEndlessWriter {
  public:
    // The thread writes until write returns 0 or less. With SIGPIPE blocked, closing the read end
    // makes write fail with EPIPE instead of killing the process.
    explicit TEndlessWriter(std::string bytes) : bytes_(std::move(bytes)) {
        EXPECT_EQ(pipe2(ends_, O_CLOEXEC), 0);
        thread_ = std::thread([this] {
            // The closed pipe is told by EPIPE; SIGPIPE stays pending on this thread.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            while (write(ends_[1], bytes_.data(), bytes_.size()) > 0) {
            }
        });
    }
    // The read end must close first. That makes a blocked write fail, so join can return; only
    // then is the write end closed.
    ~TEndlessWriter() {
        close(ends_[0]);
        thread_.join();
        close(ends_[1]);
    }
    int ReadEnd() const { return ends_[0]; }

  private:
    std::string bytes_;
    // ends_[0] is the read end and ends_[1] is the write end.
    int ends_[2] = {-1, -1};
    std::thread thread_;
};

TEST(ScriptFile, EndlessInputWithoutLineBreaksStopsAtTheStatementLimit) {
    TEndlessWriter writer("SELECT 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 ");
    TScriptFile stream("stream", writer.ReadEnd(), false);
    TCutRules rules;
    // 1 << 20 is 1048576, the number in the expected message.
    rules.maxStatement = 1 << 20;
    TStatementCutter cutter(stream, rules);
    try {
        cutter.Next();
        FAIL() << "endless input gave a statement";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "The statement is longer than the 1048576 bytes an engine accepts");
        EXPECT_EQ(cutter.Line(), 0);
    }
}

TEST(ScriptFile, EndlessLinesStopAtTheStatementLimit) {
    TEndlessWriter writer("INSERT INTO t VALUES (1)\n");
    TScriptFile stream("stream", writer.ReadEnd(), false);
    TCutRules rules;
    rules.maxStatement = 1000;
    TStatementCutter cutter(stream, rules);
    EXPECT_THROW(cutter.Next(), EDatabaseError);
    EXPECT_EQ(cutter.Line(), 40);  // 40 lines of 24 bytes and their breaks make 999 bytes
}

// /dev/zero is read until its first piece shows the NUL byte: nothing runs.
TEST(ScriptFile, EndlessZerosFailAtOnce) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    // /dev/zero is a character device of endless NUL bytes; the NUL check stops the run first.
    script.SetSQL(OpenScriptFile("/dev/zero"));
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "The statement holds a NUL byte. Error on line 0");
    }
    // Nothing reaches the connection.
    EXPECT_TRUE(fixture.Recording().statements.empty());
}

TEST(ScriptFile, ARegularFileRunsAgainAndListsItsParams) {
    TempDir dir;
    const std::string fileName = dir.File("script.sql");
    // ':a' and ':b' lie inside literals, the second one spread over two lines, so only :c counts
    // as a parameter.
    WriteBytes(fileName, "INSERT ':a';\r\nSELECT 'x\n:b' FROM t WHERE c = :c\n");
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(OpenScriptFile(fileName));
    EXPECT_EQ(script.Params(), std::vector<std::string>{"c"});
    // Each run sends the INSERT and then fails on the SELECT for lack of c. The recording grows by
    // one statement per run, which shows the file is read again from its start.
    for (int run = 0; run < 2; ++run) {
        EXPECT_THROW(script.ExecSQL(), EDatabaseError);
        EXPECT_EQ(fixture.Recording().statements.size(), static_cast<std::size_t>(run + 1));
    }
}

TEST(ScriptFile, InputThatIsNotAFileIsReadOnce) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "INSERT A;\nINSERT B";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Closing the write end gives the reader end-of-input right after the text.
    close(ends[1]);
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText(std::make_shared<TScriptFile>("-", ends[0], true)));
    // A pipe has lines but reports size 0, and its parameters are not listed.
    EXPECT_TRUE(script.SQL().HasLines());
    EXPECT_EQ(script.SQL().Size(), 0u);
    EXPECT_TRUE(script.Params().empty());
    script.ExecSQL();
    EXPECT_EQ(fixture.Recording().statements, (std::vector<std::string>{"INSERT A", "INSERT B"}));
    try {
        script.ExecSQL();
        FAIL() << "the input was read twice";
    } catch (const EInOutError& error) {
        // The second run fails because a pipe cannot be read from the start again.
        EXPECT_EQ(error.Message(), "Cannot read '-' a second time");
    }
}

TEST(ScriptFile, ReadingWholeFilesIsBounded) {
    TempDir dir;
    const std::string fileName = dir.File("query.sql");
    WriteBytes(fileName, "SELECT 1");
    EXPECT_EQ(ReadScriptFile(fileName).Text(), "SELECT 1");
    try {
        ReadScriptFile(fileName, 5);
        FAIL() << "a file over the limit was read";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(), "Cannot read '" + fileName + "': it holds more than 5 bytes");
    }
    // Endless input is read only up to the limit, or up to a NUL byte that no statement may hold.
    {
        TEndlessWriter writer("SELECT 1;\n");
        // Opening the pipe by its /proc path lets ReadScriptFile, which takes a file name, read
        // endless input.
        const std::string stream = "/proc/self/fd/" + std::to_string(writer.ReadEnd());
        try {
            ReadScriptFile(stream, 1 << 20);
            FAIL() << "endless input was read";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.Message(), "Cannot read '" + stream + "': it holds more than 1048576 bytes");
        }
    }
    // Reading /dev/zero stops early: the text holds only NUL bytes and is at most 65536 bytes
    // long.
    const std::string zeros = ReadScriptFile("/dev/zero").Text();
    EXPECT_LE(zeros.size(), std::size_t{1} << 16);
    EXPECT_EQ(zeros.find_first_not_of('\0'), std::string::npos);
    // A missing file fails when it is opened, before any run starts.
    EXPECT_THROW(OpenScriptFile(dir.File("missing.sql")), EInOutError);
}

// A NUL byte fails its line before anything of that line runs, in memory and from a file alike.
struct NulCase {
    const char* name;
    std::string script;
    std::string message;
    std::string ids;  // rows left in t
};

void PrintTo(const NulCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptNul : public ::testing::TestWithParam<NulCase> {};

// Each case runs twice, once from memory and once from a file. Each time it uses a fresh database
// holding ids 1 and 2.
TEST_P(ScriptNul, FailsAtItsLine) {
    const NulCase& c = GetParam();
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        SqliteFixture fixture("CREATE TABLE t(id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1), (2);");
        TempDir dir;
        WriteBytes(dir.File("s.sql"), c.script);
        TSQLScript script(fixture.Database());
        script.SetSQL(fromFile ? OpenScriptFile(dir.File("s.sql")) : TScriptText(c.script));
        try {
            script.ExecSQL();
            FAIL() << "the run succeeded";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        // Sorting in the subquery makes group_concat list the ids in ascending order.
        EXPECT_EQ(fixture.Scalar("SELECT group_concat(id) FROM (SELECT id FROM t ORDER BY id)"), c.ids);
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptNul,
    ::testing::Values(
        NulCase{"DeleteWithNul", "DELETE FROM t\0 WHERE id = 2;"s,
                "The statement holds a NUL byte. Error on line 0", "1,2"},
        NulCase{"LaterLine", "INSERT INTO t VALUES (3);\nDELETE FROM t\n\0WHERE id = 2;\nINSERT INTO t VALUES (4);"s,
                "The statement holds a NUL byte. Error on line 2", "1,2,3"},
        NulCase{"NulAtTheEndOfALine", "INSERT INTO t VALUES (3);\0\nINSERT INTO t VALUES (4);"s,
                "The statement holds a NUL byte. Error on line 0", "1,2"},
        NulCase{"InALiteral", "INSERT INTO t VALUES (3);\r\nINSERT INTO t VALUES ('a\0b');"s,
                "The statement holds a NUL byte. Error on line 1", "1,2,3"}));

// The engine's own limit on a statement's length is told with the statement's line.
TEST(ScriptFile, AStatementLongerThanTheEngineTakesNamesItsLine) {
    SqliteFixture fixture("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);");
    fixture.Database().Open();
    // The cast throws std::bad_cast if the connection is not the SQLite one.
    auto& connection = dynamic_cast<TSqliteConnection&>(fixture.Database().Connection());
    // SQLITE_LIMIT_SQL_LENGTH caps statement text at 100 bytes. The second statement, with its 100
    // 'b's, exceeds that.
    sqlite3_limit(connection.Handle(), SQLITE_LIMIT_SQL_LENGTH, 100);
    const std::string script = "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2,\n'" +
                               std::string(100, 'b') + "');\n";
    TSQLScript sqScript(fixture.Database());
    sqScript.SetSQL(TScriptText(script));
    try {
        sqScript.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(),
                  "The statement is longer than the 100 bytes the engine accepts. Error on line 2");
    }
    EXPECT_EQ(fixture.Scalar("SELECT group_concat(id) FROM t"), "1");
}

}  // namespace
}  // namespace kestrow
