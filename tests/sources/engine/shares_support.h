// Runs of a generation over a keyed table with one reader (TTable and RunGeneration) and with
// several at once (TTableShares and GenerateInsertsInParallel), and the cases both must agree on.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generate/dialect_registry.h"
#include "generate/parallel_run.h"
#include "generate/test_support.h"
#include "sources/engine/table.h"
#include "sources/engine/table_shares.h"

namespace kestrow::testing {

// The shape and origin of a run; `cancelAfter` records asked for before the host cancels (-1:
// never).
struct TSharedCase {
    std::string name;
    const char* dialect;  // "" for the classic form
    std::int64_t rowsPerStatement = 1;
    bool transaction = false;
    std::int64_t commitEvery = 0;
    TOnConflict onConflict = TOnConflict::Error;
    std::int64_t startRecord = 1;
    std::int64_t cancelAfter = -1;
};
inline void PrintTo(const TSharedCase& value, std::ostream* out) {
    *out << value.name;
}

// Every dialect in every grouping, a start in the middle, a conflict clause, cancels.
inline std::vector<TSharedCase> SharedCases() {
    std::vector<TSharedCase> cases;
    cases.push_back({"classic", ""});
    cases.push_back({"classic_from_record_1234", "", 1, false, 0, TOnConflict::Error, 1234});
    cases.push_back({"classic_cancelled", "", 1, false, 0, TOnConflict::Error, 1, 777});
    for (const char* dialect : {"sqlite", "postgres", "mysql"}) {
        const auto name = [&](const char* what) { return std::string(dialect) + "_" + what; };
        cases.push_back({name("single"), dialect});
        cases.push_back({name("multi_row"), dialect, 7});
        cases.push_back({name("transaction"), dialect, 7, true});
        cases.push_back({name("commit_every"), dialect, 5, true, 12});
        cases.push_back({name("on_conflict_update"), dialect, 3, false, 0, TOnConflict::Update});
        cases.push_back({name("from_record_1500"), dialect, 4, true, 30, TOnConflict::Error, 1500});
        cases.push_back({name("cancelled"), dialect, 6, false, 0, TOnConflict::Error, 1, 1001});
        cases.push_back(
            {name("cancelled_in_block"), dialect, 6, true, 40, TOnConflict::Error, 1, 2222});
    }
    return cases;
}

// Cancels when asked for the record after `after` records.
class TCancellingHost : public TGenerateHost {
  public:
    explicit TCancellingHost(std::int64_t after) : after_(after) {}
    bool CancelRequested() override { return after_ >= 0 && asked_++ >= after_; }

  private:
    std::int64_t after_;
    std::int64_t asked_ = 0;
};

// What a run left: the output file, the count, the message of its failure if any.
struct TSharedRun {
    std::string output;
    std::int64_t count = -1;
    std::string error;
};

inline TGenerateRequest SharedRequest(const TDataSet& dataSet, const TSharedCase& shape,
                                      const std::string& fileName,
                                      const std::vector<std::string>& key) {
    TGenerateRequest request;
    request.tableName = "copy_of_t";
    request.fileName = fileName;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        request.fields.push_back({dataSet.Fields(i).FieldName(), true});
    }
    if (*shape.dialect != '\0') request.shape.dialect = FindTargetDialect(shape.dialect);
    request.shape.rowsPerStatement = shape.rowsPerStatement;
    request.shape.transaction = shape.transaction;
    request.shape.commitEvery = shape.commitEvery;
    request.shape.onConflict = shape.onConflict;
    if (shape.onConflict != TOnConflict::Error) request.shape.conflictKey = key;
    if (shape.startRecord > 1) request.origin = TOrigin::CurrentRecord;
    request.firstRecordNumber = shape.startRecord;
    return request;
}

template <typename Run>
TSharedRun CatchRun(const std::string& fileName, Run&& run) {
    TSharedRun result;
    try {
        result.count = run();
    } catch (const EGenerationCancelled& cancelled) {
        result.count = cancelled.Records();
        result.error = cancelled.what();
    } catch (const Exception& error) {
        result.error = error.what();
    }
    result.output = ReadBytes(fileName);
    return result;
}

// The table read by one reader, as the command line runs it without --jobs.
inline TSharedRun RunWithOneReader(TDatabase& database, const std::string& table,
                                   const TSharedCase& shape, const std::string& fileName,
                                   const std::vector<std::string>& key) {
    TTable tbTable("tbTable", database);
    tbTable.SetTableName(table);
    tbTable.Open();
    for (std::int64_t i = 1; i < shape.startRecord; ++i) tbTable.MoveNext();
    const TGenerateRequest request = SharedRequest(tbTable, shape, fileName, key);
    TCancellingHost host(shape.cancelAfter);
    return CatchRun(fileName, [&] { return RunGeneration(tbTable, request, host); });
}

// Chunks of a few records, one of them held in memory: a share ahead of the writer soon goes on
// into the temporary folder.
inline TShareBuffering SpillingBuffering() {
    TShareBuffering buffering;
    buffering.chunkBytes = 300;
    buffering.chunkRecords = 7;
    buffering.chunksHeld = 1;
    return buffering;
}

// The table read by `jobs` readers at once; `shareCount` gets how many ranges there were.
inline TSharedRun RunWithShares(TSession& session, const std::function<void(TDatabase&)>& prepare,
                                const std::string& table, int jobs, const TSharedCase& shape,
                                const std::string& fileName, const std::vector<std::string>& key,
                                std::size_t* shareCount = nullptr,
                                const TShareBuffering& buffering = {}) {
    TTableShares shares(session, prepare, table, jobs);
    if (shareCount != nullptr) *shareCount = shares.Shares().size();
    SkipSharedRecords(shares.Shares(), shape.startRecord - 1);
    const TGenerateRequest request = SharedRequest(*shares.Shares().front(), shape, fileName, key);
    TCancellingHost host(shape.cancelAfter);
    return CatchRun(fileName, [&] {
        return GenerateInsertsInParallel(shares.Shares(), request, host, buffering);
    });
}

// Records per share, read to the end of each.
inline std::vector<std::int64_t> RecordsPerShare(TSession& session,
                                                 const std::function<void(TDatabase&)>& prepare,
                                                 const std::string& table, int jobs,
                                                 double firstWeight = 1.0) {
    TTableShares shares(session, prepare, table, jobs, firstWeight);
    std::vector<std::int64_t> counts;
    for (TDataSet* share : shares.Shares()) {
        std::int64_t count = 0;
        for (; !share->AtEnd(); share->MoveNext()) ++count;
        counts.push_back(count);
    }
    return counts;
}

// The distinct last values, whole numbers, of the records of a script whose records end in one.
inline std::set<std::string> DistinctLastValues(const std::string& output) {
    const std::regex value(R"(, (-?[0-9]+)\))");
    std::set<std::string> values;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), value);
         it != std::sregex_iterator(); ++it) {
        values.insert((*it)[1].str());
    }
    return values;
}

// Runs made while a writer changed every row on each commit: each whole, each of one state.
inline void ExpectOneStateEach(const std::vector<TSharedRun>& runs, std::int64_t rows) {
    for (const TSharedRun& run : runs) {
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.count, rows);
        EXPECT_EQ(DistinctLastValues(run.output).size(), 1u) << "rows of different states";
    }
}

// The table run with 2 and with 3 readers writes what one reader writes, in as many ranges; with 3
// also when the later shares go through the temporary folder.
inline void ExpectSharesWriteWhatOneReaderWrites(TDatabase& database, TSession& session,
                                                 const std::function<void(TDatabase&)>& prepare,
                                                 const std::string& table, const std::string& key,
                                                 const TSharedCase& shape, const TempDir& dir) {
    const std::vector<std::string> conflictKey{key};
    const TSharedRun one = RunWithOneReader(database, table, shape, dir.File("one.sql"), conflictKey);
    const struct {
        int jobs;
        TShareBuffering buffering;
    } runs[] = {{2, {}}, {3, {}}, {3, SpillingBuffering()}};
    for (const auto& [jobs, buffering] : runs) {
        SCOPED_TRACE(std::to_string(jobs) + (buffering.chunksHeld == 1 ? " spilling" : ""));
        std::size_t shares = 0;
        const TSharedRun many = RunWithShares(session, prepare, table, jobs, shape,
                                              dir.File("many.sql"), conflictKey, &shares, buffering);
        EXPECT_EQ(shares, static_cast<std::size_t>(jobs));
        EXPECT_EQ(many.error, one.error);
        EXPECT_EQ(many.count, one.count);
        EXPECT_TRUE(many.output == one.output) << "the outputs differ";
    }
}

// With 2 and 4 readers, every range holds within a third (`slack` 3) or a half (2) of its even
// share of the table's `rows` rows.
inline void ExpectEvenShares(TSession& session, const std::function<void(TDatabase&)>& prepare,
                             const std::string& table, std::int64_t rows, std::int64_t slack) {
    for (const int jobs : {2, 4}) {
        SCOPED_TRACE(jobs);
        const std::vector<std::int64_t> counts = RecordsPerShare(session, prepare, table, jobs);
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(jobs));
        const std::int64_t even = rows / jobs;
        std::int64_t total = 0;
        for (const std::int64_t count : counts) {
            total += count;
            EXPECT_GT(count, even - even / slack) << "a share of " << count << " records";
            EXPECT_LT(count, even + even / slack) << "a share of " << count << " records";
        }
        EXPECT_EQ(total, rows);
    }
}

// Three runs made while a writer goes on committing in a thread of its own: `writer()` makes, in
// that thread, the function that commits one change (true when it did). A run that throws fails
// the test; the writer is stopped either way.
inline std::vector<TSharedRun> RunsDuringWrites(
    const std::function<std::function<bool()>()>& writer,
    const std::function<TSharedRun()>& run) {
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread thread([&] {
        const std::function<bool()> commit = writer();
        while (!stop) {
            if (commit()) ++commits;
            // A writer that never lets go would starve every other one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    while (commits == 0) std::this_thread::yield();
    std::vector<TSharedRun> runs;
    try {
        for (int i = 0; i < 3; ++i) runs.push_back(run());
    } catch (const Exception& error) {
        ADD_FAILURE() << error.what();
    }
    stop = true;
    thread.join();
    return runs;
}

}  // namespace kestrow::testing
