// A provider's records read once for a generation run, against an application server held in
// the test: the order of delivery without keeping the records, an order made in bounded memory
// (spilling to files beyond it) that is the client dataset's order, and the failures of the
// reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "kestrow_remote.pb.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/provider_records.h"

namespace kestrow {
namespace {

namespace v1 = remote::v1;

struct TDeliveredRow {
    std::int64_t id;
    std::optional<std::string> name;
    std::optional<double> score;
};

// Delivers `rows` (id integer, name string, score float) in batches of `batchRows`; it may fail
// after `failAfterBatches` batches, or announce a wrong total. Asked for an order, it keeps the
// order asked for and delivers the rows as they are, saying they are ordered when `saysOrdered`;
// without it, it answers as a server that knows no orders does.
class TRowsServer : public TAppServer {
  public:
    std::vector<TDeliveredRow> rows;
    bool saysOrdered = false;
    std::string askedOrder;
    std::uint32_t batchRows = 7;
    int failAfterBatches = -1;
    std::int64_t announcedExtra = 0;
    int batchesSent = 0;
    bool takerLeft = false;
    // How the names travel: a string each, or joined with their lengths (a newer server).
    bool joinedNames = false;

    TVariant AS_GetProviderNames() override { return TVariant::Null(); }

    void AS_GetRecords(const std::string&, int, TRecordsSink& sink) override {
        v1::RecordsHeader header;
        const std::pair<const char*, TFieldType> fields[] = {
            {"id", TFieldType::ftInteger}, {"name", TFieldType::ftString},
            {"score", TFieldType::ftFloat}};
        for (const auto& [name, type] : fields) {
            auto* def = header.add_fields();
            def->set_name(name);
            def->set_field_type(static_cast<std::uint32_t>(type));
            if (type == TFieldType::ftString) def->set_size(20);
        }
        header.set_ordered(saysOrdered);
        sink.Header(header);
        for (std::size_t at = 0; at < rows.size(); at += batchRows) {
            if (batchesSent == failAfterBatches) throw std::runtime_error("The connection dropped");
            v1::RecordsBatch batch;
            auto* ids = batch.add_columns();
            auto* names = batch.add_columns();
            auto* scores = batch.add_columns();
            std::uint32_t count = 0;
            for (std::size_t i = at; i < rows.size() && i < at + batchRows; ++i, ++count) {
                ids->mutable_nulls()->push_back('\0');
                ids->add_integers(rows[i].id);
                names->mutable_nulls()->push_back(rows[i].name ? '\0' : '\1');
                if (joinedNames) {
                    names->mutable_joined()->append(rows[i].name.value_or(""));
                    names->add_lengths(static_cast<std::uint32_t>(rows[i].name.value_or("").size()));
                } else {
                    names->add_values(rows[i].name.value_or(""));
                }
                scores->mutable_nulls()->push_back(rows[i].score ? '\0' : '\1');
                scores->add_reals(rows[i].score.value_or(0));
            }
            batch.set_row_count(count);
            try {
                sink.Batch(batch);
            } catch (...) {
                takerLeft = true;
                throw;
            }
            ++batchesSent;
        }
        sink.End(rows.size() + announcedExtra);
    }

    void AS_GetRecordsInOrder(const std::string& provider, int packetRecords,
                              const std::string& orderFields, TRecordsSink& sink) override {
        askedOrder = orderFields;
        AS_GetRecords(provider, packetRecords, sink);
    }

    void AS_ApplyUpdates(const std::string&, const v1::Delta&, int, v1::ApplyUpdatesReply&) override {
        throw std::logic_error("no updates here");
    }
};

// Names that order apart by letter case and by bytes, repeated so that many rows share a value,
// with nulls among them.
std::vector<TDeliveredRow> MixedRows(int count) {
    const char* names[] = {"b", "B", "a", "ab", "A", "é", "", "a b"};
    std::vector<TDeliveredRow> rows;
    for (int i = 0; i < count; ++i) {
        TDeliveredRow row{i + 1, names[(i * 5) % 8], (i * 37 % 11) - 5.5};
        if (i % 13 == 4) row.name.reset();
        if (i % 17 == 3) row.score.reset();
        rows.push_back(row);
    }
    return rows;
}

// Every record from the current one on, as "id|name|score" ("-" for null).
std::vector<std::string> ReadAll(TDataSet& records) {
    std::vector<std::string> seen;
    for (; !records.AtEnd(); records.MoveNext()) {
        std::string line;
        for (int f = 0; f < records.FieldCount(); ++f) {
            const TField& field = records.Fields(f);
            line += (f ? "|" : "") + (field.ValueIsNull() ? std::string("-") : field.TextValue());
        }
        seen.push_back(line);
    }
    return seen;
}

TProviderRecords::TAppServerSource SourceOf(TRowsServer& server) {
    return [&server]() -> TAppServer& { return server; };
}

// The records as the client dataset shows them in the order (empty: the order of delivery).
std::vector<std::string> ClientDatasetRecords(TRowsServer& server, const std::string& order) {
    TvgClientDataSet client;
    client.SetRemoteServer(SourceOf(server));
    client.SetProviderName("P");
    client.Open();
    if (!order.empty()) client.SetIndexFieldNames(order);
    client.MoveFirst();
    return ReadAll(client);
}

// In the order of delivery every record comes once, in the server's order, across batches, and
// no more than a few batches wait however many the provider has.
TEST(ProviderRecords, DeliveryOrderKeepsOnlyAFewBatches) {
    TRowsServer server;
    server.rows = MixedRows(2000);
    server.batchRows = 3;
    const std::vector<std::string> expected = ClientDatasetRecords(server, "");

    // Names joined in one string per batch read as names sent one by one.
    for (const bool joined : {false, true}) {
        server.batchesSent = 0;
        server.joinedNames = joined;
        TProviderRecords records("cdClient", SourceOf(server), "P", "");
        records.Open();
        EXPECT_EQ(ReadAll(records), expected) << joined;
        EXPECT_LE(records.MostWaitingBatches(), TProviderRecords::kWaitingBatches);
        EXPECT_EQ(records.SpilledRuns(), 0u);
    }
}

// An order gives the client dataset's order (null first, bytes with letter case counting, equal
// values in the order of delivery), whether the rows fit in memory or are spilled in runs, from a
// server that does not deliver the rows in the order asked for.
TEST(ProviderRecords, AnOrderIsTheClientDatasetsOrder) {
    struct Case {
        const char* order;
        int rows;
        std::size_t memoryBytes;
        bool spills;
    };
    const Case cases[] = {
        {"name", 300, 1 << 20, false},
        {"name", 3000, 4096, true},
        {" score ; name ", 3000, 4096, true},
        {"name;score", 1000, 1, true},  // a run for every batch
        {"id", 50, 1, true},
        {"score", 0, 1, false},
    };
    for (const Case& c : cases) {
        TRowsServer server;
        server.rows = MixedRows(c.rows);
        const std::vector<std::string> expected = ClientDatasetRecords(server, c.order);

        for (const bool joined : {false, true}) {
            server.joinedNames = joined;
            TProviderRecords records("cdClient", SourceOf(server), "P", c.order, c.memoryBytes);
            records.Open();
            EXPECT_EQ(ReadAll(records), expected) << c.order << " " << c.rows << " " << joined;
            EXPECT_EQ(records.SpilledRuns() > 0, c.spills) << c.order << " " << c.rows;
        }
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(c.rows));
    }
}

// Rows the server delivers in the order asked for are taken as they come: none gathered or
// spilled, only a few batches waiting, whatever the memory for an order; they are the client
// dataset's order. A server that says so of rows out of that order is caught, not believed.
TEST(ProviderRecords, RowsTheServerOrdersStream) {
    TRowsServer server;
    server.rows = MixedRows(3000);
    server.batchRows = 5;
    const std::vector<std::string> expected = ClientDatasetRecords(server, "name;score");
    // The rows in the client's order, as an ordering server delivers them.
    std::vector<TDeliveredRow> ordered;
    for (const std::string& line : expected) {
        const auto id = std::stoll(line.substr(0, line.find('|')));
        ordered.push_back(server.rows[static_cast<std::size_t>(id - 1)]);
    }
    server.rows = ordered;
    server.saysOrdered = true;
    TProviderRecords records("cdClient", SourceOf(server), "P", " name ;score", 1);
    records.Open();
    EXPECT_EQ(server.askedOrder, " name ;score");
    EXPECT_EQ(ReadAll(records), expected);
    EXPECT_EQ(records.SpilledRuns(), 0u);
    EXPECT_LE(records.MostWaitingBatches(), TProviderRecords::kWaitingBatches);

    // Out of order inside a batch of five, and across two batches.
    for (const std::size_t broken : {std::size_t{1001}, std::size_t{1004}}) {
        TRowsServer lying;
        lying.rows = ordered;
        lying.saysOrdered = true;
        lying.batchRows = 5;
        // A null name after a name: nulls come first.
        const std::size_t at = broken;
        ASSERT_TRUE(lying.rows[at].name.has_value());
        lying.rows[at + 1].name.reset();
        TProviderRecords taken("cdClient", SourceOf(lying), "P", "name;score");
        std::size_t read = 0;
        try {
            taken.Open();
            for (; !taken.AtEnd(); taken.MoveNext()) ++read;
            ADD_FAILURE() << "no failure at " << at;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(),
                         "cdClient: The server sent the records out of the order it said they "
                         "were in")
                << at;
        }
        // The batches before the one that breaks the order are given out, nothing of it.
        EXPECT_EQ(read, at + 1 - (at + 1) % 5) << at;
    }
}

// The reading's failures: a dropped connection after some records gives those records, then its
// message; a wrong total is said at the end; an unknown order field names the field.
TEST(ProviderRecords, FailuresOfTheReading) {
    TRowsServer dropping;
    dropping.rows = MixedRows(100);
    dropping.batchRows = 10;
    dropping.failAfterBatches = 3;
    TProviderRecords records("cdClient", SourceOf(dropping), "P", "");
    records.Open();
    int read = 0;
    try {
        for (; !records.AtEnd(); records.MoveNext()) ++read;
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "The connection dropped");
    }
    EXPECT_EQ(read, 30);

    TRowsServer miscounting;
    miscounting.rows = MixedRows(20);
    miscounting.announcedExtra = 1;
    for (const char* order : {"", "name"}) {
        try {
            TProviderRecords counted("cdClient", SourceOf(miscounting), "P", order);
            counted.Open();
            ReadAll(counted);
            ADD_FAILURE() << "no failure";
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "The server announced 21 records and sent 20") << order;
        }
    }

    TRowsServer plain;
    plain.rows = MixedRows(20);
    TProviderRecords unknown("cdClient", SourceOf(plain), "P", "name;nowhere");
    try {
        unknown.Open();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "cdClient: Field 'nowhere' not found");
    }
    EXPECT_FALSE(unknown.Active());
}

// A run stopped after a few records (a cancel, a value error) ends the reading: the server's
// next batch finds the taker gone, and closing does not wait for the records it holds.
TEST(ProviderRecords, LeavingEarlyEndsTheReading) {
    TRowsServer server;
    server.rows = MixedRows(100000);
    server.batchRows = 10;
    {
        TProviderRecords records("cdClient", SourceOf(server), "P", "");
        records.Open();
        for (int i = 0; i < 25; ++i) records.MoveNext();
        EXPECT_EQ(records.Fields(0).TextValue(), "26");
    }
    EXPECT_TRUE(server.takerLeft);
    EXPECT_LT(server.batchesSent, 100);
}

}  // namespace
}  // namespace kestrow
