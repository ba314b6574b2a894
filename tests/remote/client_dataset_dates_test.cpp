// Dates and times as a server sends them: milliseconds since 1899-12-30, any 64-bit number. One
// outside what its field holds is an invalid value, as from an engine, never a wrapped date.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "generate/datetime_text.h"
#include "generate/dialect_registry.h"
#include "generate/field_convert.h"
#include "generate/generate_run.h"
#include "generate/target_dialects.h"
#include "generate/test_support.h"
#include "kestrow_remote.pb.h"
#include "sources/remote/client_dataset.h"

namespace kestrow {
namespace {

using testing::kClassic;
using testing::kPostgres;
using testing::kSqlite;

namespace v1 = remote::v1;

// The two extremes of a 64-bit number. No field type holds either one, so each must be read as an
// invalid value.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Milliseconds in a day: 24·60·60·1000 = 86'400'000. So kDay - 1 is the last millisecond of a day
// and the largest value a time field holds.
constexpr std::int64_t kDay = 86'400'000;

// Packs a calendar date and a time of day into the 64-bit wire form. For example, Packed(2024, 2,
// 29, 45'296'789) is 2024-02-29 12:34:56.789, because 12·3'600'000 + 34·60'000 + 56'789 =
// 45'296'789 ms.
std::int64_t Packed(int year, int month, int day, std::int32_t msecs = 0) {
    return PackDateTime({EncodeDate(year, month, day), msecs});
}

// Delivers the fields id (integer) and d (of the type asked for) with the packed values given.
class TDateServer : public TAppServer {
  public:
    TFieldType type = TFieldType::ftDateTime;
    std::vector<std::int64_t> values;

    TVariant AS_GetProviderNames() override { return TVariant::Null(); }
    // Sends one header, then a single batch with every value, then End with the same row count.
    // Row i gets id i + 1, and a '\0' null flag marks each value as present.
    void AS_GetRecords(const std::string&, int, TRecordsSink& sink) override {
        v1::RecordsHeader header;
        auto* id = header.add_fields();
        id->set_name("id");
        id->set_field_type(static_cast<std::uint32_t>(TFieldType::ftInteger));
        auto* d = header.add_fields();
        d->set_name("d");
        d->set_field_type(static_cast<std::uint32_t>(type));
        sink.Header(header);
        v1::RecordsBatch batch;
        auto* ids = batch.add_columns();
        auto* ds = batch.add_columns();
        for (std::size_t i = 0; i < values.size(); ++i) {
            ids->mutable_nulls()->push_back('\0');
            ids->add_integers(static_cast<std::int64_t>(i + 1));
            ds->mutable_nulls()->push_back('\0');
            // The date goes out in the integers list as the raw packed number, unchanged, so
            // out-of-range numbers reach the client as they are.
            ds->add_integers(values[i]);
        }
        batch.set_row_count(static_cast<std::uint32_t>(values.size()));
        sink.Batch(batch);
        sink.End(values.size());
    }
    void AS_ApplyUpdates(const std::string&, const v1::Delta&, int,
                         v1::ApplyUpdatesReply&) override {}
};

class RemoteDatesTest : public ::testing::Test {
  protected:
    void Open(TFieldType type, std::vector<std::int64_t> values) {
        server.type = type;
        server.values = std::move(values);
        cd.SetRemoteServer([this]() -> TAppServer& { return server; });
        cd.SetProviderName("Dates");
        cd.Open();
    }
    TDateServer server;
    TvgClientDataSet cd{"cdDates"};
};

// If held is true, the field must read back exactly the packed number. If false, asking for its
// text must throw the invalid-value error.
struct TDateCase {
    TFieldType type;
    std::int64_t packed;
    bool held;
};

TEST_F(RemoteDatesTest, AValueOutsideTheFieldsRangeIsAnInvalidValue) {
    using enum TFieldType;
    // The cases sit on both sides of each range. A date time runs from the first millisecond of
    // 0001-01-01 to the last of 9999-12-31, and one step past either end is refused. A date
    // refuses any time part, and a time holds 0 through kDay - 1.
    const TDateCase cases[] = {
        {ftDateTime, Packed(2024, 2, 29, 45'296'789), true},
        {ftDateTime, Packed(1, 1, 1), true},
        {ftDateTime, Packed(1, 1, 1) - 1, false},
        {ftDateTime, Packed(9999, 12, 31, kDay - 1), true},
        {ftDateTime, Packed(9999, 12, 31, kDay - 1) + 1, false},
        {ftDateTime, kMin, false},
        {ftDateTime, kMax, false},
        {ftDate, Packed(1, 1, 1), true},
        {ftDate, Packed(2000, 1, 1) + 1, false},  // a date holds no time of day
        {ftDate, kMin, false},
        {ftTime, 0, true},
        {ftTime, kDay - 1, true},
        {ftTime, kDay, false},
        {ftTime, -1, false},
        {ftTime, kMin, false},
    };
    // Each case gets its own server and dataset, so each open holds one row and one case cannot
    // disturb the next.
    for (const TDateCase& c : cases) {
        const std::string name =
            std::string(FieldTypeName(c.type)) + " " + std::to_string(c.packed);
        TDateServer caseServer;
        caseServer.type = c.type;
        caseServer.values = {c.packed};
        TvgClientDataSet dataSet("cdDates");
        // The dataset is declared after caseServer, so it is destroyed first and the captured
        // reference outlives every use.
        dataSet.SetRemoteServer([&]() -> TAppServer& { return caseServer; });
        dataSet.SetProviderName("Dates");
        dataSet.Open();
        const TField& field = dataSet.FieldNamed("d");
        if (c.held) {
            TFieldData data;
            // The value goes out through dateTime and is packed again, so equality shows a
            // lossless round trip.
            ASSERT_TRUE(field.ReadData(data)) << name;
            EXPECT_EQ(PackDateTime(data.dateTime), c.packed) << name;
            continue;
        }
        try {
            // This call must throw. If it returns, the second call inside ADD_FAILURE shows what
            // was read.
            field.TextValue();
            ADD_FAILURE() << name << ": read as " << field.TextValue();
        } catch (const EDatabaseError& e) {
            // The message carries the raw number in decimal, for example -9223372036854775808 for
            // kMin.
            EXPECT_EQ(e.Message(), "Invalid value '" + std::to_string(c.packed) + "' for field 'd'")
                << name;
        }
    }
}

// The run stops at the record, in the classic form as for a target engine, with the records
// before it written; ordering by the field still works.
TEST_F(RemoteDatesTest, GenerationStopsAtTheInvalidValue) {
    // Ids 1 to 3. Only the middle row, id 2, holds the invalid kMin.
    Open(TFieldType::ftDateTime, {Packed(2001, 9, 24), kMin, Packed(2002, 1, 1)});
    // Ordering by d puts kMin before 2001, so id 2 comes first. This shows that sorting compares
    // the raw number without tripping on the invalid value.
    cd.SetIndexFieldNames("d");
    cd.MoveFirst();
    EXPECT_EQ(cd.FieldNamed("id").TextValue(), "2");
    // The order is cleared so generation runs in id order: row 1 is written and row 2 stops the
    // run.
    cd.SetIndexFieldNames("");

    testing::TempDir dir;
    for (const TTargetDialect* dialect : {kClassic, kSqlite, kPostgres}) {
        const std::string file = dir.File("out.sql");
        // Both fields are requested, starting at the first record.
        TGenerateRequest request{"T", file, {{"id", true}, {"d", true}}, TOrigin::FirstRecord};
        request.shape.dialect = dialect;
        TGenerateHost host;
        try {
            RunGeneration(cd, request, host);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Invalid value '-9223372036854775808' for field 'd'");
        }
        const std::string written = testing::ReadBytes(file);
        // One INSERT at offset 0 and no second one: only the row before the invalid value reached
        // the file, whichever dialect wrote it.
        EXPECT_EQ(written.find("INSERT"), 0u) << written;
        EXPECT_EQ(written.find("INSERT", 1), std::string::npos) << written;
    }
}

}  // namespace
}  // namespace kestrow
