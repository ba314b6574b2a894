// The steps around the statements: connecting, the transaction, and what a failure carries.
#include <gtest/gtest.h>

#include "script/recording_connection.h"
#include "script/sql_script.h"

namespace kestrow {
namespace {

using testing::RecordingFixture;
using testing::TRecording;
using Steps = std::vector<std::string>;

// Runs "A;\nB;\nC;" with the third statement failing as `fail` says (nothing when empty).
struct RunCase {
    const char* name;
    bool transaction;
    // The connection's IsSQLBased answer. It decides whether a transaction starts with dirty read.
    bool sqlBased;
    // Presets the connection as already inside a transaction that the runner does not own.
    bool alreadyInTransaction;
    bool failStart;
    bool failCommit;
    // Called when statement "C" runs; it may throw.
    std::function<void()> failThird;
    Steps steps;         // transaction steps, in order
    std::string error;   // the message of the run's failure, empty when it succeeds
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases trace the transaction steps. In StartFailureIsDropped, the failed start is swallowed
// and the run goes on without a transaction, so the error reported is the third statement's. In
// CommitFailureRollsBackFirst, the failed commit is followed by a rollback and its own message is
// reported.
std::vector<RunCase> RunCases() {
    // An engine error with one entry, native code 2067.
    const auto engineFailure = [] { throw EDBEngineError("engine says no", {{19, 2067, "engine says no", {}}}); };
    return {
        {"NoTransaction", false, false, false, false, false, {}, {}, ""},
        {"LocalDatabaseReadsDirty", true, false, false, false, false, {},
         {"start dirty read", "commit"}, ""},
        {"ServerDatabaseKeepsItsIsolation", true, true, false, false, false, {},
         {"start", "commit"}, ""},
        {"ActiveTransactionIsLeftToItsOwner", true, false, true, false, false, {}, {}, ""},
        {"StartFailureIsDropped", true, false, false, true, false, engineFailure, {},
         "engine says no"},
        {"FailureRollsBack", true, false, false, false, false, engineFailure,
         {"start dirty read", "rollback"}, "engine says no"},
        {"FailureWithoutTransaction", false, false, false, false, false, engineFailure, {},
         "engine says no"},
        {"CommitFailureRollsBackFirst", true, false, false, false, true, {},
         {"start dirty read", "commit", "rollback"}, "cannot commit"},
    };
}

class ScriptRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ScriptRun, TakesTheTransactionStepsInOrder) {
    const RunCase& c = GetParam();
    RecordingFixture fixture;
    TRecording& recording = fixture.Recording();
    recording.sqlBased = c.sqlBased;
    recording.inTransaction = c.alreadyInTransaction;
    recording.failStart = c.failStart;
    recording.failCommit = c.failCommit;
    // c is captured by reference and only "C" may fail.
    recording.onExecute = [&](const std::string& sql) {
        if (sql == "C" && c.failThird) c.failThird();
    };
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("A;\nB;\nC;"));
    script.SetTransaction(c.transaction);
    std::string error;
    try {
        script.ExecSQL();
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(recording.steps, c.steps);
    EXPECT_EQ(error, c.error);
    // The connection stays open after the run, whatever its outcome.
    EXPECT_TRUE(fixture.Database().Connected());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRun, ::testing::ValuesIn(RunCases()));

// The line is added as a second error entry with ErrorCode 0, and NativeError holds the line
// number: 2 for "C". Statement D is never sent.
TEST(ScriptRun, EngineErrorGetsTheLineAsOneMoreEntry) {
    RecordingFixture fixture;
    fixture.Recording().onExecute = [](const std::string& sql) {
        if (sql == "C") throw EDBEngineError("engine says no", {{19, 2067, "engine says no", {}}});
    };
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("A;\nB;\nC;\nD;"));
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), "engine says no");
        ASSERT_EQ(e.ErrorCount(), 2);
        EXPECT_EQ(e.Errors()[0].NativeError, 2067);
        EXPECT_EQ(e.Errors()[1].ErrorCode, 0);
        EXPECT_EQ(e.Errors()[1].NativeError, 2);
        EXPECT_EQ(e.Errors()[1].Message, "Error on line 2");
    }
    EXPECT_EQ(fixture.Recording().statements, (std::vector<std::string>{"A", "B"}));
}

TEST(ScriptRun, OtherDatabaseErrorsGetTheLineInTheirMessage) {
    for (const std::string& message : {std::string("Record not found"), std::string()}) {
        RecordingFixture fixture;
        fixture.Recording().onExecute = [&](const std::string&) { throw EDatabaseError(message); };
        TSQLScript script(fixture.Database());
        script.SetSQL(TScriptText("A;"));
        try {
            script.ExecSQL();
            FAIL() << "the run succeeded";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), message.empty() ? "Error on line 0" : message + ". Error on line 0");
        }
    }
}

// An error that is not a database error keeps its message and gets no line. The transaction is
// still rolled back.
TEST(ScriptRun, OtherFailuresPassUnchangedAndRollBack) {
    RecordingFixture fixture;
    fixture.Recording().onExecute = [](const std::string&) { throw EInvalidOp("not a database error"); };
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("A;"));
    script.SetTransaction(true);
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EInvalidOp& e) {
        EXPECT_EQ(e.Message(), "not a database error");
    }
    EXPECT_EQ(fixture.Recording().steps, (Steps{"start dirty read", "rollback"}));
}

// "\n;\n" yields no statement. The EListError comes after the transaction has started, so the run
// rolls it back.
TEST(ScriptRun, NoStatementRollsTheEmptyTransactionBack) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("\n;\n"));
    script.SetTransaction(true);
    EXPECT_THROW(script.ExecSQL(), EListError);
    EXPECT_EQ(fixture.Recording().steps, (Steps{"start dirty read", "rollback"}));
}

// The first run opens the closed database on its own.
TEST(ScriptRun, ClosedDatabaseIsOpenedOrTheEnginesMessageComes) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    script.SetSQL(TScriptText("A;"));
    script.ExecSQL();
    EXPECT_TRUE(fixture.Database().Connected());

    fixture.Database().Close();
    // With no alias chosen, opening fails with the message naming database 'G'.
    fixture.Database().SetAliasName("");
    try {
        script.ExecSQL();
        FAIL() << "the run succeeded";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Unknown database 'G': no alias is chosen");
    }
}

TEST(ScriptRun, ReportsProgress) {
    RecordingFixture fixture;
    TSQLScript script(fixture.Database());
    std::string text;
    // 3000 statements of 8 bytes each, so the offset after n statements is n times 8.
    for (int i = 0; i < 3000; ++i) text += "INSERT;\n";
    script.SetSQL(TScriptText(text));
    std::vector<std::int64_t> counts;
    script.SetOnProgress([&](std::int64_t statements, std::size_t offset) {
        counts.push_back(statements);
        EXPECT_EQ(offset, static_cast<std::size_t>(statements) * 8);
    });
    script.ExecSQL();
    // Progress is reported after every 1024 statements. The run ends at 3000 without a further
    // report.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1024, 2048}));
}

}  // namespace
}  // namespace kestrow
