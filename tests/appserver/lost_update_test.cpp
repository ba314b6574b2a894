// Another user changes a row directly in the SQLite file between the read and the apply: which
// of those changes each update mode notices (texts, which SQLite types as memos, and blobs
// included), what the default mode does, and how a refusal names its row.
#include <gtest/gtest.h>

#include "appserver/apply_updates.h"
#include "delta_builder.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow::testing {
namespace {

using appserver::kErrorContext;
using appserver::kErrorMessage;

constexpr const char* kRow = "(1, 'Main St', NULL, x'0001', 5)";

class LostUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        std::string classes = ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n") +
                              "[provider Kestrow.Orders/default]\nALIAS=T\nTABLE=places\n"
                              "[provider Kestrow.Orders/twins]\nALIAS=T\nTABLE=twins\n"
                              "[provider Kestrow.Orders/keyed_twins]\nALIAS=T\nTABLE=twins\n"
                              "UPDATE MODE=key\n";
        for (const char* mode : {"key", "changed", "all"}) {
            classes += std::string("[provider Kestrow.Orders/") + mode +
                       "]\nALIAS=T\nTABLE=places\nUPDATE MODE=" + mode + "\n";
        }
        server_ = folder_.Start(classes, {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        stream_ = std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_->Port()));
        ASSERT_TRUE(stream_->Create("Kestrow.Orders").has_created());
    }

    v1::ApplyUpdatesReply Apply(const std::string& provider, const v1::Delta& delta) {
        const v1::ServerMessage reply = stream_->ApplyUpdates(provider, delta);
        EXPECT_TRUE(reply.has_apply_reply()) << reply.DebugString();
        return reply.apply_reply();
    }

    std::string Row() const {
        return db_.Scalar(
            "SELECT city || '|' || ifnull(note, 'null') || '|' || hex(pic) || '|' || n "
            "FROM places WHERE id = 1");
    }

    SqliteFixture db_{
        "CREATE TABLE places (id INTEGER PRIMARY KEY, city TEXT, note TEXT, pic BLOB, n INTEGER);"
        "CREATE TABLE twins (body TEXT);"
        "INSERT INTO twins VALUES ('same'), ('same'), ('alone');"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::unique_ptr<TBrokerStream> stream_;
};

const std::vector<std::string> kFields{"id", "city", "note", "pic", "n"};

// The row as the client read it, with `field` set to `value`.
std::vector<v1::FieldValue> ReadRow(const std::string& field = {}, v1::FieldValue value = {}) {
    std::vector<v1::FieldValue> row{Int(1), Text("Main St"), Null(), Text(std::string("\0\1", 2)),
                                    Int(5)};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i] == field) row[i] = value;
    }
    return row;
}

TEST_F(LostUpdateTest, EachModeNoticesWhatItComparesOfAnotherUsersChange) {
    const struct {
        const char* provider;
        const char* other;  // what the other user changed meanwhile
        const char* field;  // what this change changes
        v1::FieldValue value;
        bool refused;
        const char* after;
    } cases[] = {
        // By default every field is compared: texts (memos on SQLite), blobs, nulls.
        {"default", "city = 'Other St'", "note", Text("mine"), true, "Other St|null|0001|5"},
        {"default", "pic = x'02'", "city", Text("Mine"), true, "Main St|null|02|5"},
        {"default", "note = 'theirs'", "n", Int(6), true, "Main St|theirs|0001|5"},
        {"default", "n = 5", "city", Text("Mine"), false, "Mine|null|0001|5"},
        {"all", "city = 'Other St'", "n", Int(6), true, "Other St|null|0001|5"},
        // changed: each field this change changes, of any type.
        {"changed", "city = 'Other St'", "city", Text("Mine"), true, "Other St|null|0001|5"},
        {"changed", "pic = x'02'", "pic", Text("\3"), true, "Main St|null|02|5"},
        {"changed", "city = 'Other St'", "note", Text("mine"), false, "Other St|mine|0001|5"},
        // key: the other user's change is overwritten, which is the risk of the mode.
        {"key", "city = 'Other St'", "city", Text("Mine"), false, "Mine|null|0001|5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + ": " + c.other + ", then " + c.field);
        db_.Exec(std::string("DELETE FROM places; INSERT INTO places VALUES ") + kRow +
                 "; UPDATE places SET " + c.other);
        const v1::ApplyUpdatesReply reply =
            Apply(c.provider,
                  TDeltaBuilder(kFields).Modify(ReadRow(), ReadRow(c.field, c.value)).Delta());
        ASSERT_EQ(reply.error_count(), c.refused ? 1 : 0) << reply.DebugString();
        if (c.refused) {
            EXPECT_EQ(reply.errors(0).columns(kErrorMessage).text(),
                      "Record not found or changed by another user");
            EXPECT_EQ(reply.errors(0).columns(kErrorContext).text(),
                      "Modify of a row of places (id=1)");
        }
        EXPECT_EQ(Row(), c.after);
    }
}

TEST_F(LostUpdateTest, ADeleteByDefaultKeepsARowAnotherUserChanged) {
    db_.Exec(std::string("INSERT INTO places VALUES ") + kRow + "; UPDATE places SET note = 'x'");
    const v1::ApplyUpdatesReply reply =
        Apply("default", TDeltaBuilder(kFields).Delete(ReadRow()).Delta());
    ASSERT_EQ(reply.error_count(), 1);
    EXPECT_EQ(reply.errors(0).columns(kErrorContext).text(), "Delete of a row of places (id=1)");
    EXPECT_EQ(Row(), "Main St|x|0001|5");
}

// Without a key the default mode finds a row by its values, which is exact until two rows hold
// the same ones; each refusal says the limit of the provider's mode.
TEST_F(LostUpdateTest, WithoutAKeyEachModeSaysItsOwnLimit) {
    const auto body = [](const char* text) { return std::vector<v1::FieldValue>{Text(text)}; };
    const struct {
        const char* provider;
        v1::Delta delta;
        const char* message;  // empty: applied
        const char* context;  // no key names the row
    } cases[] = {
        {"twins", TDeltaBuilder({"body"}).Modify(body("alone"), body("one")).Delta(), "", ""},
        {"twins", TDeltaBuilder({"body"}).Modify(body("same"), body("one")).Delta(),
         "More than one record matches the change: without a key, rows holding the same values "
         "cannot be told apart",
         "Modify of a row of twins"},
        {"twins", TDeltaBuilder(std::vector<std::string>{}).Delete({}).Delta(),
         "The provider twins finds rows by the values of the fields a change carries (UPDATE "
         "MODE=all), and this change carries none",
         "Delete of a row of twins"},
        {"keyed_twins", TDeltaBuilder({"body"}).Delete(body("one")).Delta(),
         "The provider keyed_twins has no key to find rows by: configure KEY, or UPDATE MODE=all "
         "to find them by the values of every field",
         "Delete of a row of twins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const v1::ApplyUpdatesReply reply = Apply(c.provider, c.delta);
        if (*c.message == '\0') {
            EXPECT_EQ(reply.error_count(), 0) << reply.DebugString();
        } else {
            ASSERT_EQ(reply.error_count(), 1) << reply.DebugString();
            EXPECT_EQ(reply.errors(0).columns(kErrorMessage).text(), c.message);
            EXPECT_EQ(reply.errors(0).columns(kErrorContext).text(), c.context);
        }
    }
    EXPECT_EQ(db_.Scalar("SELECT group_concat(body, ',') FROM (SELECT body FROM twins ORDER BY 1)"),
              "one,same,same");
}

}  // namespace
}  // namespace kestrow::testing
