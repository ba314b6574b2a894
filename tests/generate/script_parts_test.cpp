// A script cut into parts of a number of records, and several tables written into one output:
// what each part holds, where a failure leaves the parts, and how messages name the table.
#include <gtest/gtest.h>

#include <filesystem>

#include "generate/dialect_registry.h"
#include "generate/memory_dataset.h"
#include "generate/target_run.h"
#include "target_dialects.h"
#include "target_rows_support.h"
#include "test_support.h"

namespace kestrow {
namespace {

using testing::kPostgres;
using testing::kSqlite;
using testing::ReadBytes;
using testing::TempDir;
using testing::CancellingHost;
using testing::Fill;
using testing::Statement;
using testing::kBegin;
using testing::kCommit;

TEST(PartFileName, TheNumberGoesBeforeTheExtensionAndAnyCompressionSuffix) {
    const struct {
        const char* name;
        int part;
        const char* expected;
    } cases[] = {
        {"out.sql", 1, "out.001.sql"},
        {"out.sql.gz", 2, "out.002.sql.gz"},
        {"out.sql.zst", 12, "out.012.sql.zst"},
        {"out", 3, "out.003"},
        {"out.gz", 1, "out.001.gz"},
        {"dir.d/out", 1, "dir.d/out.001"},
        {"dir/.hidden", 1, "dir/.hidden.001"},
        {"a.b.sql", 1000, "a.b.1000.sql"},
    };
    for (const auto& c : cases) EXPECT_EQ(PartFileName(c.name, c.part), c.expected) << c.name;
}

// Rows are records per statement and commitEvery records per transaction block, with 0 for no
// blocks. splitRows is records per part, with 0 for one unsplit file.
TScriptShape Shape(const TTargetDialect* dialect, std::int64_t rows, bool transaction,
                   std::int64_t commitEvery, std::int64_t splitRows) {
    TScriptShape shape{dialect, rows, transaction, commitEvery};
    shape.splitRows = splitRows;
    return shape;
}

class ScriptPartsTest : public ::testing::Test {
  protected:
    TGenerateRequest Request(const TScriptShape& shape, const std::string& table = "T") {
        // Two columns, id and r, are written to the fixture's file, which each case may point into
        // a fresh folder.
        TGenerateRequest request{table, file, {{"id", true}, {"r", true}}, TOrigin::FirstRecord};
        request.shape = shape;
        return request;
    }
    // The parts on disk, from the first until one is missing.
    std::vector<std::string> Parts() const {
        std::vector<std::string> parts;
        for (int i = 1; std::filesystem::exists(PartFileName(file, i)); ++i) {
            parts.push_back(ReadBytes(PartFileName(file, i)));
        }
        return parts;
    }

    TempDir dir;
    std::string file = dir.File("out.sql");
};

// In blocks inside parts there are 2 records a statement, 3 a block and 4 a part. Part one holds
// records 1 to 3 as statements (1,2) and (3,3), then record 4 alone in a block the part's end cuts
// short; part two repeats this for records 5 to 8.
TEST_F(ScriptPartsTest, EachPartHoldsItsRecordsInWholeStatementsAndItsOwnTransactions) {
    const struct {
        const char* name;
        TScriptShape shape;
        int records;
        std::vector<std::string> parts;
    } cases[] = {
        {"statements", Shape(kSqlite, 1, false, 0, 2), 5,
         {Statement(1, 1) + Statement(2, 2), Statement(3, 3) + Statement(4, 4), Statement(5, 5)}},
        {"records fill the last part exactly", Shape(kSqlite, 2, false, 0, 2), 4,
         {Statement(1, 2), Statement(3, 4)}},
        // A part ends its statement early, and its transaction with it.
        {"one transaction a part", Shape(kSqlite, 3, true, 0, 4), 6,
         {kBegin + Statement(1, 3) + Statement(4, 4) + kCommit, kBegin + Statement(5, 6) + kCommit}},
        {"blocks inside parts", Shape(kPostgres, 2, true, 3, 4), 8,
         {kBegin + Statement(1, 2) + Statement(3, 3) + kCommit + kBegin + Statement(4, 4) + kCommit,
          kBegin + Statement(5, 6) + Statement(7, 7) + kCommit + kBegin + Statement(8, 8) +
              kCommit}},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        // A fresh folder each time, so Parts cannot find parts left by the case before.
        file = caseDir.File("out.sql");
        TMemoryDataSet data;
        Fill(data, c.records);
        data.Open();
        TGenerateHost host;
        EXPECT_EQ(GenerateInserts(data, Request(c.shape), host), c.records) << c.name;
        EXPECT_EQ(Parts(), c.parts) << c.name;
        // A split output writes only numbered parts, never the plain name.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
    }
}

TEST_F(ScriptPartsTest, EveryPartStartsWithTheScriptsHead) {
    TMemoryDataSet data;
    Fill(data, 3);
    data.Open();
    TGenerateHost host;
    GenerateInserts(data, Request(Shape(FindTargetDialect("mysql"), 1, false, 0, 2)), host);
    const std::vector<std::string> parts = Parts();
    ASSERT_EQ(parts.size(), 2u);
    // rfind from position 0 tests that each part starts with the head.
    for (const std::string& part : parts) EXPECT_EQ(part.rfind("SET time_zone", 0), 0u) << part;
}

// A failure keeps every part up to the last whole point, drops a part left without a record, and
// says which parts hold how many records.
TEST_F(ScriptPartsTest, AValueErrorOrACancelLeavesThePartsUpToTheLastWholePoint) {
    // Without transactions each written statement stands, so records 1 to 3 stay; with them only
    // committed parts count, so value, transactions keeps part one and drops part two. A cancel
    // within the uncommitted first part leaves that part empty, reported as holding 0 records.
    const struct {
        const char* name;
        TScriptShape shape;
        bool cancel;
        std::vector<std::string> parts;
        std::string note;
    } cases[] = {
        {"value, statements", Shape(kSqlite, 1, false, 0, 2), false,
         {Statement(1, 1) + Statement(2, 2), Statement(3, 3)},
         " The parts out.001.sql to out.002.sql hold 3 records."},
        {"value, transactions", Shape(kSqlite, 1, true, 0, 2), false,
         {kBegin + Statement(1, 1) + Statement(2, 2) + kCommit},
         " The part out.001.sql holds 2 records."},
        {"cancel, statements", Shape(kPostgres, 1, false, 0, 2), true,
         {Statement(1, 1) + Statement(2, 2), Statement(3, 3)},
         " The parts out.001.sql to out.002.sql hold 3 records."},
        {"cancel, transactions", Shape(kPostgres, 1, true, 0, 3), true,
         {kBegin + Statement(1, 1) + Statement(2, 2) + Statement(3, 3) + kCommit},
         " The part out.001.sql holds 3 records."},
        {"cancel in the first part", Shape(kPostgres, 1, true, 0, 5), true, {""},
         " The part out.001.sql holds 0 records."},
    };
    for (const auto& c : cases) {
        TempDir caseDir;
        file = caseDir.File("out.sql");
        TMemoryDataSet data;
        // A value case puts a NaN in record 4; a cancel case passes 0 and has the host cancel at
        // 4, so both stop at the same record.
        Fill(data, 8, c.cancel ? 0 : 4);
        data.Open();
        CancellingHost cancelling(4);
        TGenerateHost plain;
        // The note names the parts as the output was named, with their folder.
        std::string note = c.note;
        // Each out of a leading out. becomes the full path in the case's folder; the search
        // resumes past the replaced start.
        for (std::size_t at = note.find(" out."); at != std::string::npos;
             at = note.find(" out.", at + 2)) {
            note.replace(at + 1, 3, caseDir.File("out"));
        }
        try {
            GenerateInserts(data, Request(c.shape), c.cancel ? cancelling : plain);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EGenerationCancelled& cancelled) {
            EXPECT_TRUE(c.cancel) << c.name;
            // Records() is checked against itself, so this pins the wording and the part note
            // rather than the count.
            EXPECT_EQ(cancelled.Message(),
                      "Cancelled after " + std::to_string(cancelled.Records()) + " records." +
                          note)
                << c.name;
        } catch (const EValueNotHeld& error) {
            EXPECT_FALSE(c.cancel) << c.name;
            EXPECT_EQ(error.Message(), "Record 4, field r: NaN, which SQLite cannot hold." + note)
                << c.name;
        }
        EXPECT_EQ(Parts(), c.parts) << c.name;
    }
}

// Two tables in one output: the transaction and its blocks run on across them, and the messages
// name the table the run was in.
TEST_F(ScriptPartsTest, SeveralTablesShareTheTransactionsAndTheMessagesNameTheTable) {
    TMemoryDataSet first, second;
    Fill(first, 3);
    Fill(second, 3, /*nanAt=*/3);
    first.Open();
    second.Open();
    // Two records a statement and two a block, in one unsplit file; the block with a's record 3
    // and b's record 1 spans both tables.
    const TScriptShape shape = Shape(kSqlite, 2, true, 2, 0);
    TScriptOutput output(file, shape);
    TGenerateHost host;
    TGenerateRequest request = Request(shape, "a");
    // The label is what puts Table and its name at the head of the messages, which the
    // single-table runs above lack.
    request.sourceLabel = "a";
    WriteTableRows(output, first, request, host);
    request.tableName = request.sourceLabel = "b";
    try {
        WriteTableRows(output, second, request, host);
        ADD_FAILURE() << "no error";
    } catch (const EValueNotHeld& error) {
        EXPECT_EQ(error.Message(), "Table b, record 3, field r: NaN, which SQLite cannot hold.");
    }
    // The block of a's last record and b's first is whole; b's second record waited for its
    // statement.
    EXPECT_EQ(output.Kept(), 4);
    EXPECT_EQ(ReadBytes(file), kBegin + Statement(1, 2, "a") + kCommit + kBegin +
                                   Statement(3, 3, "a") + Statement(1, 1, "b") + kCommit);

    // Rewinds b into a fresh output on the same file; cancelled at record 2, b has no record kept
    // yet, so the count is 0 and the table is named.
    second.MoveFirst();
    CancellingHost cancelling(2);
    TScriptOutput again(file, shape);
    try {
        WriteTableRows(again, second, request, cancelling);
        ADD_FAILURE() << "not cancelled";
    } catch (const EGenerationCancelled& cancelled) {
        EXPECT_EQ(cancelled.Message(), "Cancelled in table b after 0 records.");
    }
}

}  // namespace
}  // namespace kestrow
