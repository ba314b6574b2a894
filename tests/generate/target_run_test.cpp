// The grouping of a run for a target engine: statements of several records, transactions, and
// where the output ends when a value cannot be written or the user cancels.
#include "generate/target_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generate/dialect_registry.h"
#include "generate/memory_dataset.h"
#include "generate/target_literal.h"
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

// A table case: its name, the shape of the run, a record count and the bytes the output file must
// hold. The grouping test fills and expects that many records; the cancel test expects the cancel
// to report that count.
struct TShapeCase {
    const char* name;
    TScriptShape shape;
    int records;
    std::string expected;
};

class TargetRunTest : public ::testing::Test {
  protected:
    // Every case writes table T to the same file, so each expected text is the whole file after
    // that run alone; only the shape changes between cases.
    TGenerateRequest Request(const TScriptShape& shape) {
        TGenerateRequest request{"T", file, {{"id", true}, {"r", true}}, TOrigin::FirstRecord};
        request.shape = shape;
        return request;
    }
    // Declared before file, whose initializer calls dir.File, because members are built in
    // declaration order.
    TempDir dir;
    std::string file = dir.File("out.sql");
};

TEST_F(TargetRunTest, GroupsRecordsIntoStatementsAndTransactions) {
    // A shape is dialect, records a statement, transactions or not, and records a transaction
    // block, 0 meaning one block for the whole run. In the last case record 4 gets a statement
    // alone because its block of 4 ends there.
    const TShapeCase cases[] = {
        {"one a statement", {kSqlite, 1, false, 0}, 2, Statement(1, 1) + Statement(2, 2)},
        {"N+1 in statements of N", {kSqlite, 3, false, 0}, 4, Statement(1, 3) + Statement(4, 4)},
        {"exactly N", {kPostgres, 3, false, 0}, 3, Statement(1, 3)},
        {"one transaction",
         {kSqlite, 2, true, 0},
         3,
         kBegin + Statement(1, 2) + Statement(3, 3) + kCommit},
        // A block ends its statement early; the last block is committed once.
        {"commits cut statements",
         {kPostgres, 3, true, 4},
         8,
         kBegin + Statement(1, 3) + Statement(4, 4) + kCommit + kBegin + Statement(5, 7) +
             Statement(8, 8) + kCommit},
    };
    for (const TShapeCase& c : cases) {
        TMemoryDataSet data;
        Fill(data, c.records);
        data.Open();
        TGenerateHost host;
        EXPECT_EQ(GenerateInserts(data, Request(c.shape), host), c.records) << c.name;
        EXPECT_EQ(ReadBytes(file), c.expected) << c.name;
    }
}

TEST_F(TargetRunTest, ValueTheTargetCannotHoldEndsAtTheLastCompletePoint) {
    // All three runs meet the NaN in record 4 of 6. With 2 a statement the kept output stops after
    // records 1 to 2; a single transaction keeps nothing because it never commits; blocks of 2
    // keep the committed block of records 1 and 2.
    const TShapeCase cases[] = {
        {"statements", {kSqlite, 2, false, 0}, 4, Statement(1, 2)},
        {"transaction", {kSqlite, 2, true, 0}, 0, ""},
        {"blocks", {kSqlite, 1, true, 2}, 2, kBegin + Statement(1, 1) + Statement(2, 2) + kCommit},
    };
    for (const TShapeCase& c : cases) {
        TMemoryDataSet data;
        Fill(data, 6, /*nanAt=*/4);
        data.Open();
        TGenerateHost host;
        try {
            GenerateInserts(data, Request(c.shape), host);
            // ADD_FAILURE rather than FAIL, so the loop still checks the file and goes on to the
            // next case.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EValueNotHeld& error) {
            EXPECT_EQ(error.Message(), "Record 4, field r: NaN, which SQLite cannot hold.")
                << c.name;
        }
        EXPECT_EQ(ReadBytes(file), c.expected) << c.name;
    }
}

// PostgreSQL takes no text that is not UTF-8: the run stops as for a NUL, naming the record and
// the field. SQLite keeps the bytes.
TEST_F(TargetRunTest, TextNotUtf8StopsAPostgresRunAtTheLastCompleteStatement) {
    TMemoryDataSet data;
    data.DefineField("id", TFieldType::ftInteger);
    data.DefineField("s", TFieldType::ftString, 20);
    for (int i = 1; i <= 4; ++i)
        data.AppendRecord({std::int64_t{i}, std::string(i == 3 ? "caf\xe9" : "ok")});
    data.Open();
    TGenerateRequest request{"T", file, {{"id", true}, {"s", true}}, TOrigin::FirstRecord};
    request.shape = {kPostgres, 1, false, 0};
    TGenerateHost host;
    try {
        GenerateInserts(data, request, host);
        ADD_FAILURE() << "no error";
    } catch (const EValueNotHeld& error) {
        EXPECT_EQ(error.Message(),
                  "Record 3, field s: a text that is not valid UTF-8, which PostgreSQL texts "
                  "cannot hold.");
    }
    const std::string head = "INSERT INTO T \r\n(id, s)\r\nVALUES \r\n";
    // With one record a statement, records 1 and 2 each stand as a complete statement, and nothing
    // of records 3 or 4 is written.
    EXPECT_EQ(ReadBytes(file), head + "(1, 'ok');\r\n\r\n" + head + "(2, 'ok');\r\n\r\n");

    request.shape.dialect = kSqlite;
    // Rewinds the dataset so the SQLite run starts again at record 1; it rewrites the same file
    // and keeps the byte as it is.
    data.MoveFirst();
    EXPECT_EQ(GenerateInserts(data, request, host), 4);
    EXPECT_NE(ReadBytes(file).find("(3, 'caf\xe9');"), std::string::npos);
}

TEST_F(TargetRunTest, CancelEndsAtTheLastCompletePointAndCountsItsRecords) {
    const TShapeCase cases[] = {
        {"statements", {kPostgres, 2, false, 0}, 4, Statement(1, 2) + Statement(3, 4)},
        {"blocks",
         {kPostgres, 1, true, 3},
         3,
         kBegin + Statement(1, 1) + Statement(2, 2) + Statement(3, 3) + kCommit},
        {"one transaction", {kPostgres, 2, true, 0}, 0, ""},
    };
    for (const TShapeCase& c : cases) {
        TMemoryDataSet data;
        Fill(data, 8);
        data.Open();
        // CancelRequested answers true on its fifth call. With 2 a statement the run reports 4
        // records and keeps two statements; with blocks of 3 it keeps one committed block of 3;
        // one transaction keeps nothing and reports 0.
        CancellingHost host(/*stopAt=*/5);
        try {
            GenerateInserts(data, Request(c.shape), host);
            ADD_FAILURE() << c.name << ": not cancelled";
        } catch (const EGenerationCancelled& cancelled) {
            EXPECT_EQ(cancelled.Records(), c.records) << c.name;
            EXPECT_EQ(cancelled.Message(),
                      "Cancelled after " + std::to_string(c.records) + " records.");
        }
        EXPECT_EQ(ReadBytes(file), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kestrow
