// Records of providers on a real SQLite file, fetched over a real stream: field definitions and
// values as the engine's datasets give them, orders the engine reads in, batches of bounded size,
// limits and failures.
#include <gtest/gtest.h>

#include "records_client.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"
#include "sources/engine/table.h"

namespace kestrow::testing {
namespace {

// The schema's rows are picked for edge cases. items has one column per declared type, a row of
// NULLs past the key and name, and a row with negatives, accented and quoted text, empty text and
// an empty blob. The odd table name needs quoting. words mixes case, NULLs, an accented letter and
// duplicate words under a NOCASE collation, so ordering ties and byte order can be checked.
const char* kSchema = R"(
CREATE TABLE items (
  id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, qty SMALLINT, price MONEY, amount NUMERIC(10,2),
  ratio REAL, paid BOOLEAN, born DATE, at TIME, stamp DATETIME, note TEXT, data BLOB);
INSERT INTO items VALUES (1, 'Ann', 3, 12.34, 1234.56, 0.25, 1, '2024-02-29', '13:45:10', '2024-02-29 13:45:10.250', 'a note', x'00ff10');
INSERT INTO items VALUES (2, 'Bob', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO items VALUES (3, 'Émile "quoted"', -7, -0.5, -0.01, 1e300, 0, '1899-12-29', '00:00:00', '1900-01-01 00:00:00', '', x'');
CREATE TABLE "odd ""name""" (k INTEGER PRIMARY KEY, v TEXT);
INSERT INTO "odd ""name""" VALUES (1, 'x');
CREATE TABLE many (k INTEGER PRIMARY KEY, payload BLOB);
CREATE TABLE words (id INTEGER PRIMARY KEY, word TEXT COLLATE NOCASE, n INTEGER, born DATE,
  cost NUMERIC(10,2));
CREATE INDEX words_word ON words(word);
INSERT INTO words VALUES (1, 'b', 2, '2001-01-01', 1), (2, 'B', 1, NULL, 2), (3, 'é', NULL, NULL, 3),
  (4, NULL, 5, NULL, 4), (5, 'a', 1, NULL, 5), (6, 'B', NULL, NULL, 6), (7, 'Z', 3, NULL, 7),
  (8, 'e', 3, NULL, 8), (9, 'b', 2, NULL, 9), (10, 'a', 1, '1999-01-01', 10);
)";

// Database, folder and server are made once for the whole suite and shared by every test. Each
// test only gets a fresh stream.
class RecordsTest : public ::testing::Test {
  protected:
    // The database comes first so its path can go into the alias file, then the folder, then the
    // server started on both.
    static void SetUpTestSuite() {
        db_ = new SqliteFixture(kSchema);
        // 2,500 small rows and 6 rows of 400 kB.
        db_->Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
            "INSERT INTO many SELECT i, randomblob(8) FROM n;"
            "CREATE TABLE big (k INTEGER PRIMARY KEY, payload BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6) "
            "INSERT INTO big SELECT i, randomblob(400000) FROM n;");
        folder_ = new TServerFolder;
        const std::string aliases =
            folder_->Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_->Path() + "\n");
        // Cheap and WordList are statement providers (SQL=), the others are tables. Odd names a
        // quoted table with an explicit key, Gone a table absent from the schema, and Locked the
        // items table marked read only. Kestrow.Old is a second class, used by the older-server
        // test.
        const std::string classes =
            ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
            "[provider Kestrow.Orders/Items]\nALIAS=T\nTABLE=items\n"
            "[provider Kestrow.Orders/Odd]\nALIAS=T\nTABLE=odd \"name\"\nKEY=k\n"
            "[provider Kestrow.Orders/Many]\nALIAS=T\nTABLE=many\n"
            "[provider Kestrow.Orders/Big]\nALIAS=T\nTABLE=big\n"
            "[provider Kestrow.Orders/Cheap]\nALIAS=T\nSQL=SELECT id, name FROM items WHERE price "
            "< 1 OR price IS NULL\n"
            "[provider Kestrow.Orders/Gone]\nALIAS=T\nTABLE=nothing_here\n"
            "[provider Kestrow.Orders/Locked]\nALIAS=T\nTABLE=items\nREAD ONLY=yes\n"
            "[provider Kestrow.Orders/Words]\nALIAS=T\nTABLE=words\n"
            "[provider Kestrow.Orders/WordList]\nALIAS=T\nSQL=SELECT * FROM words\n" +
            ClassSection("Kestrow.Old", "00000000-0000-4000-8000-000000000004",
                         "KIND=provider\nLOGIN=none\n") +
            "[provider Kestrow.Old/Items]\nALIAS=T\nTABLE=items\n";
        // The third argument replaces the fixture's default server keys with the ALIASES line.
        // Port 0 lets the system choose a free port, read back through Port(). release() hands
        // ownership to the static pointer that TearDownTestSuite deletes.
        server_ = folder_->Start(classes, {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n")
                      .release();
    }
    // Deletes in reverse order of creation: the server before the folder holding its configuration
    // and the database it reads.
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
        delete db_;
    }

    // A new stream per test, so one test's calls and errors do not reach the next; the ASSERT
    // stops the test if the object is not created.
    void SetUp() override {
        stream_ = std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_->Port()));
        ASSERT_TRUE(stream_->Create("Kestrow.Orders").has_created());
    }

    static SqliteFixture* db_;
    static TServerFolder* folder_;
    static TAppServerProcess* server_;
    std::unique_ptr<TBrokerStream> stream_;
};

SqliteFixture* RecordsTest::db_ = nullptr;
TServerFolder* RecordsTest::folder_ = nullptr;
TAppServerProcess* RecordsTest::server_ = nullptr;

TEST_F(RecordsTest, FieldsAndValuesAreTheEngineDatasets) {
    const TFetched fetched = Fetch(*stream_, "Items");
    ASSERT_EQ(fetched.error.code(), v1::ERROR_UNSPECIFIED) << fetched.error.message();

    // The same table opened directly through the engine is the reference every fetched field and
    // row is compared with.
    TTable table("T", db_->Database());
    table.SetTableName("items");
    table.Open();
    ASSERT_EQ(fetched.header.fields_size(), table.FieldCount());
    for (int i = 0; i < table.FieldCount(); ++i) {
        const v1::FieldDef& def = fetched.header.fields(i);
        SCOPED_TRACE(def.name());
        EXPECT_EQ(def.name(), table.Fields(i).FieldName());
        EXPECT_EQ(def.field_type(), static_cast<std::uint32_t>(table.Fields(i).DataType()));
        EXPECT_EQ(def.size(), table.Fields(i).Size());
        EXPECT_EQ(def.required(), table.Fields(i).Required());
        // Only id is a key, since it is the table's primary key.
        EXPECT_EQ(def.key(), def.name() == "id");
    }
    // The types the SQLite engine gives these declarations.
    std::vector<std::uint32_t> types;
    for (const auto& def : fetched.header.fields()) types.push_back(def.field_type());
    // The engine's type codes, in column declaration order; a change in how the engine maps a
    // declaration shows up here.
    EXPECT_EQ(types, (std::vector<std::uint32_t>{25, 1, 2, 7, 8, 6, 5, 9, 10, 11, 16, 15}));
    EXPECT_EQ(fetched.header.fields(1).size(), 20);
    EXPECT_TRUE(fetched.header.fields(1).required());
    EXPECT_FALSE(fetched.header.read_only());

    const auto rows = StreamRows(fetched);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(fetched.total, 3u);
    EXPECT_EQ(rows, EngineRows(table));
    // A few values spelled out: currency as a real, BCD in ten-thousandths, dates in milliseconds
    // since 1899-12-30, binary data with its zero byte.
    EXPECT_EQ(rows[0][3], std::to_string(12.34));
    // 1234.56 in ten-thousandths is 1234.56 × 10000 = 12345600.
    EXPECT_EQ(rows[0][4], "12345600");
    // 2024-02-29 is day 45351 after 1899-12-30, at 86400000 ms per day.
    EXPECT_EQ(rows[0][7], std::to_string(45351LL * 86400000));
    // 13:45:10.250 adds 49510 s × 1000 + 250 = 49510250 ms to the date's value.
    EXPECT_EQ(rows[0][9],
              std::to_string(45351LL * 86400000 + (13 * 3600 + 45 * 60 + 10) * 1000LL + 250));
    // Built with an explicit length of 3, because a plain string literal would stop at the zero
    // byte.
    EXPECT_EQ(rows[0][11], std::string("\0\xff\x10", 3));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2", "Bob", "NULL", "NULL", "NULL", "NULL", "NULL",
                                                 "NULL", "NULL", "NULL", "NULL", "NULL"}));
    EXPECT_EQ(rows[2][1], "Émile \"quoted\"");
    // 1899-12-29 is one day before the epoch, so its value is negative.
    EXPECT_EQ(rows[2][7], std::to_string(-1LL * 86400000));
}

TEST_F(RecordsTest, TableNamesAreQuotedAndStatementsRunAsConfigured) {
    // The name contains a space and doubled quotes, so the fetch only works if the server quotes
    // it for SQLite.
    const TFetched odd = Fetch(*stream_, "Odd");
    ASSERT_EQ(odd.error.code(), v1::ERROR_UNSPECIFIED) << odd.error.message();
    EXPECT_EQ(StreamRows(odd), (std::vector<std::vector<std::string>>{{"1", "x"}}));

    // The statement keeps Bob (NULL price) and Émile (-0.5) and drops Ann (12.34).
    const TFetched cheap = Fetch(*stream_, "Cheap");
    ASSERT_EQ(cheap.error.code(), v1::ERROR_UNSPECIFIED) << cheap.error.message();
    EXPECT_EQ(StreamRows(cheap),
              (std::vector<std::vector<std::string>>{{"2", "Bob"}, {"3", "Émile \"quoted\""}}));
    EXPECT_TRUE(cheap.header.read_only());
    EXPECT_TRUE(Fetch(*stream_, "Locked").header.read_only());
}

// Asked for an order, a table provider's rows come in it where the engine can order the fields as
// the client does (NULL first, texts by their bytes whatever the column's collation, equal rows
// in the table's order) and the header says so; otherwise, and for a statement provider, they
// come in the provider's own order and the header does not say so.
TEST_F(RecordsTest, AnOrderIsReadByTheEngineWhereItOrdersAsTheClient) {
    // ordered is the header flag the test expects; ids is the id column in the expected row order.
    struct Case {
        const char* provider;
        const char* order;
        bool ordered;
        const char* ids;
    };
    const char* const natural = "1 2 3 4 5 6 7 8 9 10";
    // For "word", NULL comes first (4), then bytes B (2, 6), Z (7), a (5, 10), b (1, 9), e (8),
    // and é (3) last because its UTF-8 bytes exceed ASCII; ties keep id order. Spaces and empty
    // entries in the second case are expected to be ignored. Field names match without case. For
    // "N;WORD", the NULL-n rows 6 and 3 come first, and row 4 (n=5) comes last.
    const Case cases[] = {
        {"Words", "word", true, "4 2 6 7 5 10 1 9 8 3"},
        {"Words", " word ;; n", true, "4 6 2 7 5 10 1 9 8 3"},
        {"Words", "N;WORD", true, "6 3 2 5 10 1 9 7 8 4"},
        {"Words", "id", true, natural},
        {"Words", "word;born", false, natural},  // dates travel coarser than the engine orders
        {"Words", "cost", false, natural},       // and so do decimals
        {"Words", "word;nowhere", false, natural},
        {"Words", "", false, natural},
        {"WordList", "word", false, natural},
    };
    for (const Case& c : cases) {
        // All rows (-1), batches of 3 rows, no object id, and the case's order.
        const TFetched fetched = Fetch(*stream_, c.provider, -1, 3, 0, c.order);
        ASSERT_EQ(fetched.error.code(), 0) << c.order << ": " << fetched.error.message();
        EXPECT_EQ(fetched.header.ordered(), c.ordered) << c.provider << " " << c.order;
        EXPECT_EQ(fetched.header.fields_size(), 5) << c.order;
        // The header is the provider's whatever the order.
        EXPECT_EQ(fetched.header.read_only(), std::string(c.provider) == "WordList") << c.order;
        std::string ids;
        for (const auto& row : StreamRows(fetched)) ids += (ids.empty() ? "" : " ") + row[0];
        EXPECT_EQ(ids, c.ids) << c.provider << " " << c.order;
    }
}

// By default a batch holds at most 1000 rows, so 2500 rows arrive as 1000, 1000 and 500.
TEST_F(RecordsTest, BatchesAreBoundedByRowsAndBytes) {
    const TFetched many = Fetch(*stream_, "Many");
    ASSERT_EQ(many.batches.size(), 3u);
    EXPECT_EQ(many.batches[0].row_count(), 1000u);
    EXPECT_EQ(many.batches[2].row_count(), 500u);
    EXPECT_EQ(many.total, 2500u);
    const auto rows = StreamRows(many);
    EXPECT_EQ(rows.front()[0], "1");
    EXPECT_EQ(rows.back()[0], "2500");

    // With 300 rows per batch, 2500 rows take ceil(2500 / 300) = 9 batches.
    const TFetched asked = Fetch(*stream_, "Many", -1, 300);
    EXPECT_EQ(asked.batches.size(), 9u);
    EXPECT_EQ(asked.Rows(), 2500u);

    // Six 400 kB blobs cannot share one batch under the byte bound, so they span at least two
    // batches of at most about 1.3 MB each.
    const TFetched big = Fetch(*stream_, "Big");
    EXPECT_EQ(big.Rows(), 6u);
    for (const auto& batch : big.batches) EXPECT_LE(batch.ByteSizeLong(), 1300000u);
    EXPECT_GE(big.batches.size(), 2u);
}

// A client that asks for texts and binary values joined gets the same batches with each such
// column's values in one string and their lengths, and no string per value; nothing of a batch
// stays in the next.
TEST_F(RecordsTest, JoinedValuesAreTheValuesOfEachBatch) {
    struct Case {
        const char* provider;
        std::uint32_t batchRows;
        const char* order;
    };
    const Case cases[] = {
        {"Items", 0, ""},      // every type, nulls, a zero byte in binary data
        {"Items", 1, ""},      // a null row's batch after one with values
        {"Many", 300, ""},     // many batches
        {"Big", 0, ""},        // batches closed by their bytes
        {"Words", 3, "word"},  // ordered by the engine
        {"WordList", 4, "word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.batchRows));
        v1::GetRecords request;
        request.set_provider(c.provider);
        request.set_packet_records(-1);
        request.set_batch_rows(c.batchRows);
        request.set_order_fields(c.order);
        // The same request is sent twice, differing only in joined_values, so the two fetches can
        // be compared batch by batch.
        const TFetched separate = Fetch(*stream_, request);
        request.set_joined_values(true);
        const TFetched joined = Fetch(*stream_, request);
        ASSERT_EQ(joined.error.code(), 0) << joined.error.message();
        ASSERT_EQ(joined.batches.size(), separate.batches.size());
        EXPECT_GT(joined.Rows(), 0u);
        EXPECT_EQ(joined.total, separate.total);
        EXPECT_EQ(joined.header.ordered(), separate.header.ordered());
        for (std::size_t b = 0; b < joined.batches.size(); ++b) {
            EXPECT_EQ(joined.batches[b].row_count(), separate.batches[b].row_count());
            for (int f = 0; f < joined.header.fields_size(); ++f) {
                const auto type = static_cast<TFieldType>(joined.header.fields(f).field_type());
                const v1::Column& column = joined.batches[b].columns(f);
                EXPECT_EQ(column.values_size(), 0) << f;
                // Only byte-kind columns (texts and binary data) carry lengths, one per row of the
                // batch; the other columns carry none.
                const bool bytes = ValueKindOf(type) == TValueKind::Bytes;
                EXPECT_EQ(static_cast<std::uint32_t>(column.lengths_size()),
                          bytes ? joined.batches[b].row_count() : 0u)
                    << f;
            }
        }
        // Decoded, both forms must give identical rows.
        EXPECT_EQ(StreamRows(joined), StreamRows(separate));
    }
}

TEST_F(RecordsTest, PacketRecordsLimitsTheRows) {
    // A packet limit of 10 cuts both the rows sent and the reported total.
    const TFetched first = Fetch(*stream_, "Many", 10);
    EXPECT_EQ(first.Rows(), 10u);
    EXPECT_EQ(first.total, 10u);
    // A limit of 0 still sends the header with all 12 fields but no batch.
    const TFetched none = Fetch(*stream_, "Items", 0);
    EXPECT_EQ(none.header.fields_size(), 12);
    EXPECT_EQ(none.Rows(), 0u);
    EXPECT_TRUE(none.batches.empty());
}

TEST_F(RecordsTest, FailuresAreErrorsAndTheStreamGoesOn) {
    const TFetched unknown = Fetch(*stream_, "Nothing");
    EXPECT_EQ(unknown.error.code(), v1::ERROR_UNKNOWN_PROVIDER);
    EXPECT_EQ(unknown.error.message(),
              "Provider name \"Nothing\" was not recognized by the server");
    const TFetched gone = Fetch(*stream_, "Gone");
    EXPECT_EQ(gone.error.code(), v1::ERROR_DATABASE);
    EXPECT_NE(gone.error.message().find("nothing_here"), std::string::npos) << gone.error.message();
    // No object 7 was ever made on this stream.
    EXPECT_EQ(Fetch(*stream_, "Items", -1, 0, 7).error.code(), v1::ERROR_NO_OBJECT);
    // A successful fetch after the three errors shows that failures leave the stream usable.
    EXPECT_EQ(Fetch(*stream_, "Items").Rows(), 3u);
}

TEST_F(RecordsTest, OlderServerGivesRecordsThroughItsProviderObject) {
    TBrokerStream old("127.0.0.1:" + std::to_string(server_->Port()));
    ASSERT_TRUE(old.Create("Kestrow.Old").has_created());
    // The old class has no AS_GetRecords member, so fetching by provider name fails and the error
    // message names that member.
    EXPECT_EQ(Fetch(old, "Items").error.code(), v1::ERROR_UNKNOWN_MEMBER);
    EXPECT_EQ(Fetch(old, "Items").error.message(), "AS_GetRecords");
    // Records are reached the old way instead: GetProvider returns an object id, which is fetched
    // with an empty provider name.
    const std::uint64_t object = old.Invoke("GetProvider", {"Items"}).result().object();
    const TFetched fetched = Fetch(old, "", -1, 0, object);
    ASSERT_EQ(fetched.error.code(), v1::ERROR_UNSPECIFIED) << fetched.error.message();
    EXPECT_EQ(fetched.Rows(), 3u);
}

}  // namespace
}  // namespace kestrow::testing
