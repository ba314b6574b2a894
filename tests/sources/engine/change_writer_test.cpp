// Row changes written under savepoints of their own, on both engines: a failed change, one that
// touches two rows and one that finds none are each undone or refused alone, in any group.
#include <gtest/gtest.h>

#include <memory>

#include "sources/engine/change_writer.h"
#include "sources/engine/database.h"
#include "sources/engine/pg_test_server.h"
#include "sources/engine/session.h"
#include "sqlite_fixture.h"

namespace kestrow {
namespace {

using testing::PgExecAsSuperuser;
using testing::PgTestServer;

constexpr int kRows = 2000;
// More changes than one group holds, so that some fail in a group followed by others.
constexpr int kChanges = 600;
constexpr int kFailing = 100;    // breaks a CHECK constraint
constexpr int kTwoRows = 200;    // finds two rows where one is expected
constexpr int kNoRow = 300;      // finds no row
constexpr int kInsert = 400;     // an insert, kept whatever it touches

const char* kTable =
    "CREATE TABLE w (id integer PRIMARY KEY, v integer NOT NULL CHECK (v >= 0), k integer);";

// The table's rows: v = id, and k = 7 on the two rows 1001 and 1002 only.
std::string FillSql() {
    std::string sql = "INSERT INTO w VALUES ";
    for (int id = 1; id <= kRows; ++id) {
        sql += (id > 1 ? ", (" : "(") + std::to_string(id) + ", " + std::to_string(id) + ", " +
               (id == 1001 || id == 1002 ? "7" : "0") + ")";
    }
    return sql + ";";
}

class ChangeWriterTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "SQLITE") {
            sqlite_ = std::make_unique<testing::SqliteFixture>(std::string(kTable) + FillSql());
            database_ = &sqlite_->Database();
        } else {
            const testing::TPgTestServer server = PgTestServer();
            PgExecAsSuperuser(std::string("DROP TABLE IF EXISTS w; ") + kTable + FillSql() +
                              "GRANT ALL ON w TO " + server.user);
            pg_ = std::make_unique<testing::TPgTestDatabase>(server);
            database_ = &pg_->Database();
        }
        database_->Open();
    }

    TConnection& Connection() { return database_->Connection(); }
    std::string Mark(int index) { return Connection().Placeholder(index); }

    // Adds the test's changes; returns every outcome, taken as they became known.
    std::vector<TChangeOutcome> WriteChanges() {
        std::vector<TChangeOutcome> outcomes;
        const auto take = [&outcomes](std::vector<TChangeOutcome> more) {
            for (TChangeOutcome& outcome : more) outcomes.push_back(std::move(outcome));
        };
        const std::unique_ptr<TChangeWriter> writer = Connection().OpenChangeWriter();
        for (int tag = 0; tag < kChanges; ++tag) {
            const std::int64_t id = tag + 1;
            std::string sql = "UPDATE w SET v = v + 100000 WHERE id = " + Mark(1);
            TBoundValues params = {{TFieldType::ftInteger, id}};
            TRowsExpected expected = TRowsExpected::One;
            if (tag == kFailing) {
                sql = "UPDATE w SET v = -1 WHERE id = " + Mark(1);
            } else if (tag == kTwoRows) {
                sql = "UPDATE w SET v = v + 100000 WHERE k = " + Mark(1);
                params = {{TFieldType::ftInteger, std::int64_t{7}}};
            } else if (tag == kNoRow) {
                params = {{TFieldType::ftInteger, std::int64_t{99999}}};
            } else if (tag == kInsert) {
                sql = "INSERT INTO w (id, v, k) VALUES (" + Mark(1) + ", 5, 0)";
                params = {{TFieldType::ftInteger, std::int64_t{5000}}};
                expected = TRowsExpected::Any;
            }
            writer->Add(sql, std::move(params), expected, tag);
            take(writer->TakeReady());
        }
        take(writer->TakeAll());
        return outcomes;
    }

    std::int64_t Count(const std::string& where) {
        auto cursor = Connection().OpenCursor("SELECT count(*) FROM w WHERE " + where, {});
        TFieldData data;
        EXPECT_TRUE(cursor->Next());
        cursor->Read(0, data);
        // Engines give counts as integers or as their text.
        return data.bytes.empty() ? data.integer : std::stoll(std::string(data.bytes));
    }

    std::unique_ptr<testing::SqliteFixture> sqlite_;
    std::unique_ptr<testing::TPgTestDatabase> pg_;
    TDatabase* database_ = nullptr;
};

TEST_P(ChangeWriterTest, EachRefusedChangeIsUndoneAloneAndTheOthersStay) {
    database_->StartTransaction();
    const std::vector<TChangeOutcome> outcomes = WriteChanges();
    database_->Commit();

    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kChanges));
    for (int tag = 0; tag < kChanges; ++tag) {
        const TChangeOutcome& outcome = outcomes[tag];
        SCOPED_TRACE("change " + std::to_string(tag));
        EXPECT_EQ(outcome.tag, tag);
        EXPECT_EQ(outcome.kept, tag != kFailing && tag != kTwoRows && tag != kNoRow);
        EXPECT_EQ(static_cast<bool>(outcome.error), tag == kFailing);
        if (tag == kTwoRows) EXPECT_EQ(outcome.rows, 2);
        if (tag == kNoRow) EXPECT_EQ(outcome.rows, 0);
    }
    // Every update but the three refused ones and the insert's place.
    EXPECT_EQ(Count("v >= 100000"), kChanges - 4);
    EXPECT_EQ(Count("id = 101 AND v = 101"), 1);  // the failed change left its row alone
    EXPECT_EQ(Count("k = 7 AND v < 100000"), 2);  // so did the one that found two rows
    EXPECT_EQ(Count("id = 5000"), 1);
}

TEST_P(ChangeWriterTest, RollingBackTheTransactionUndoesEveryKeptChange) {
    database_->StartTransaction();
    const std::vector<TChangeOutcome> outcomes = WriteChanges();
    database_->Rollback();
    EXPECT_EQ(outcomes.size(), static_cast<std::size_t>(kChanges));
    EXPECT_EQ(Count("v >= 100000 OR id = 5000"), 0);
}

TEST_P(ChangeWriterTest, AWriterLeftWithChangesInFlightLetsTheConnectionGo) {
    database_->StartTransaction();
    {
        const std::unique_ptr<TChangeWriter> writer = Connection().OpenChangeWriter();
        for (int id = 1; id <= kChanges; ++id) {
            writer->Add("UPDATE w SET v = 0 WHERE id = " + Mark(1),
                        {{TFieldType::ftInteger, std::int64_t{id}}}, TRowsExpected::One, id);
        }
    }
    database_->Rollback();
    EXPECT_EQ(Count("v = 0"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangeWriterTest, ::testing::Values("SQLITE", "POSTGRES"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrow
