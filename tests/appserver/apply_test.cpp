// Changes sent back with apply_updates to a real SQLite file: statements by update mode, refused
// changes in the packet with their positions, the error limit, read-only providers.
#include <gtest/gtest.h>

#include "appserver/apply_updates.h"
#include "delta_builder.h"
#include "server_fixture.h"
#include "sources/engine/sqlite_fixture.h"

namespace kestrow::testing {
namespace {

using appserver::kErrorAction;
using appserver::kErrorChangeIndex;
using appserver::kErrorMessage;

// One SQLite file is served by several providers over TCP on loopback. Each test applies deltas
// through the one stream created here and then reads the table directly.
class ApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string aliases =
            folder_.Write("aliases.conf", "[T]\nDRIVER=SQLITE\nPATH=" + db_.Path() + "\n");
        std::string classes = ClassSection("Kestrow.Orders", kOrdersClsid, "LOGIN=none\n");
        // The three providers are named after their update mode and all write people, so a test
        // picks the mode by picking the provider.
        for (const char* mode : {"key", "changed", "all"}) {
            classes += std::string("[provider Kestrow.Orders/") + mode +
                       "]\nALIAS=T\nTABLE=people\nUPDATE MODE=" + mode + "\n";
        }
        // Locked and Query are expected to take no changes. The notes table has no primary key and
        // Keyless names no KEY. Odd's table name holds a space and double quotes and is written
        // unquoted, with KEY=id because that table has no primary key.
        classes +=
            "[provider Kestrow.Orders/Locked]\nALIAS=T\nTABLE=people\nREAD ONLY=yes\n"
            "[provider Kestrow.Orders/Query]\nALIAS=T\nSQL=SELECT * FROM people\n"
            "[provider Kestrow.Orders/Keyless]\nALIAS=T\nTABLE=notes\nUPDATE MODE=key\n"
            "[provider Kestrow.Orders/Odd]\nALIAS=T\nTABLE=odd \"name\"\nKEY=id\n";
        // Port 0 lets the system choose the port, and Port() reports the one that was taken.
        server_ = folder_.Start(classes, {"--listen", "127.0.0.1:0"}, "ALIASES=" + aliases + "\n");
        stream_ = std::make_unique<TBrokerStream>("127.0.0.1:" + std::to_string(server_->Port()));
        ASSERT_TRUE(stream_->Create("Kestrow.Orders").has_created());
    }

    // The default of -1 reports every refusal as a skip and commits the rest, as the refusal test
    // shows.
    v1::ServerMessage Apply(const std::string& provider, const v1::Delta& delta,
                            int maxErrors = -1) {
        return stream_->ApplyUpdates(provider, delta, maxErrors);
    }

    // Renders the rows as id:name:qty in id order, with a null qty shown as null; the starting
    // table reads "1:Ann:5 2:Bob:null 3:Cy:7".
    std::string People() const {
        return db_.Scalar(
            "SELECT group_concat(id || ':' || name || ':' || ifnull(qty, 'null'), ' ') "
            "FROM (SELECT * FROM people ORDER BY id)");
    }

    // The UNIQUE and NOT NULL constraints on name let chosen inserts be refused. The odd table's
    // SQL name is the text between the outer quotes, with each inner quote doubled.
    SqliteFixture db_{
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, qty INTEGER);"
        "INSERT INTO people VALUES (1, 'Ann', 5), (2, 'Bob', NULL), (3, 'Cy', 7);"
        "CREATE TABLE notes (body TEXT);"
        "CREATE TABLE \"odd \"\"name\"\"\" (id INTEGER, name TEXT, qty INTEGER);"
        "INSERT INTO \"odd \"\"name\"\"\" VALUES (1, 'x', 1);"};
    TServerFolder folder_;
    std::unique_ptr<TAppServerProcess> server_;
    std::unique_ptr<TBrokerStream> stream_;
};

TEST_F(ApplyTest, ModifyInsertAndDeleteAreWritten) {
    TDeltaBuilder delta;
    // The inserted name holds a quote and statement text. The expected result shows it stored
    // unchanged and the table still there.
    delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Anna"), Int(6)})
        .Insert({Int(4), Text("Dee'; DROP TABLE people; --"), Null()})
        .Delete({Int(2), Text("Bob"), Null()});
    const v1::ServerMessage reply = Apply("key", delta.Delta());
    ASSERT_TRUE(reply.has_apply_reply()) << reply.DebugString();
    EXPECT_EQ(reply.apply_reply().error_count(), 0);
    EXPECT_EQ(People(), "1:Anna:6 3:Cy:7 4:Dee'; DROP TABLE people; --:null");

    // Applying through Odd checks that the unusual table name reaches the database intact.
    const v1::ServerMessage odd = Apply(
        "Odd",
        TDeltaBuilder().Modify({Int(1), Text("x"), Int(1)}, {Int(1), Text("y"), Int(1)}).Delta());
    EXPECT_EQ(odd.apply_reply().error_count(), 0) << odd.DebugString();
    EXPECT_EQ(db_.Scalar("SELECT name FROM \"odd \"\"name\"\"\""), "y");
}

TEST_F(ApplyTest, UpdateModeDecidesWhichOldValuesMustStillHold) {
    // Someone else changed Ann's qty meanwhile.
    db_.Exec("UPDATE people SET qty = 50 WHERE id = 1");
    const struct {
        const char* mode;
        std::vector<v1::FieldValue> after;
        bool refused;
    } cases[] = {
        {"key", {Int(1), Text("A1"), Int(5)}, false},      // only the key is compared
        {"changed", {Int(1), Text("A2"), Int(5)}, false},  // qty not changed here: not compared
        {"changed", {Int(1), Text("A3"), Int(9)}, true},   // qty changed here and elsewhere
        {"all", {Int(1), Text("A4"), Int(5)}, true},       // every field compared
    };
    // Tracks Ann's current name, because each case's old row must match the stored name so that
    // only qty can differ. For example: key renames her to A1; changed renames her to A2 since qty
    // stays 5; A3 is refused because qty goes 5 to 9 while the table holds 50; all compares 5 with
    // 50 and refuses. The table ends as 1:A2:50.
    std::string name = "Ann";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.after[1].value());
        const v1::ServerMessage reply =
            Apply(c.mode, TDeltaBuilder().Modify({Int(1), Text(name), Int(5)}, c.after).Delta());
        ASSERT_TRUE(reply.has_apply_reply()) << reply.DebugString();
        EXPECT_EQ(reply.apply_reply().error_count(), c.refused ? 1 : 0);
        if (!c.refused) name = c.after[1].value();
        if (c.refused) {
            // A refusal comes back inside the reply, not as a call error, with this fixed message.
            EXPECT_EQ(reply.apply_reply().errors(0).columns(kErrorMessage).text(),
                      "Record not found or changed by another user");
        }
    }
    EXPECT_EQ(People(), "1:A2:50 2:Bob:null 3:Cy:7");
    // A null before the change is found with IS NULL.
    EXPECT_EQ(Apply("all", TDeltaBuilder()
                               .Modify({Int(2), Text("Bob"), Null()}, {Int(2), Text("Bob"), Int(1)})
                               .Delta())
                  .apply_reply()
                  .error_count(),
              0);
}

// Positions are zero-based: change 0 is accepted, an insert with a taken name and a delete of a
// missing id 9 are refused, and so is an insert with a null name.
TEST_F(ApplyTest, RefusedChangesAreReportedByPositionAndTheRestCommitted) {
    TDeltaBuilder delta;
    delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(8)})
        .Insert({Int(5), Text("Cy"), Null()})  // the name is taken
        .Delete({Int(9), Text("Nobody"), Null()})
        .Insert({Int(6), Null(), Null()});  // the name is required
    const v1::ServerMessage reply = Apply("key", delta.Delta(), -1);
    ASSERT_TRUE(reply.has_apply_reply()) << reply.DebugString();
    const auto& packet = reply.apply_reply();
    ASSERT_EQ(packet.error_count(), 3);
    ASSERT_EQ(packet.errors_size(), 3);
    std::vector<std::int64_t> indexes;
    for (const auto& row : packet.errors()) {
        // Each error row has six columns. The test checks column 1 is 0, column 3 is not empty,
        // column 5 carries the engine's code, and the named columns hold position, message and
        // action.
        ASSERT_EQ(row.columns_size(), 6);
        indexes.push_back(row.columns(kErrorChangeIndex).integer());
        EXPECT_EQ(row.columns(1).integer(), 0);
        EXPECT_FALSE(row.columns(3).text().empty());
        // With no limit every refusal is skipped rather than aborting the whole apply.
        EXPECT_EQ(row.columns(kErrorAction).integer(), appserver::kActionSkip);
    }
    EXPECT_EQ(indexes, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_NE(packet.errors(0).columns(kErrorMessage).text().find("UNIQUE"), std::string::npos);
    EXPECT_NE(packet.errors(0).columns(5).integer(), 0) << "the engine's error code";
    EXPECT_NE(packet.errors(2).columns(kErrorMessage).text().find("NOT NULL"), std::string::npos);
    // Only change 0 reached the table, so Ann's qty is 8.
    EXPECT_EQ(People(), "1:Ann:8 2:Bob:null 3:Cy:7");
}

// With a limit of 0 the first refusal, change 1's taken name Cy, is already one too many. It is
// reported with the abort action and rolled_back set, and change 0's qty of 8 is undone.
TEST_F(ApplyTest, MoreRefusalsThanAllowedUndoEverything) {
    TDeltaBuilder delta;
    delta.Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Ann"), Int(8)})
        .Insert({Int(5), Text("Cy"), Null()})
        .Modify({Int(3), Text("Cy"), Int(7)}, {Int(3), Text("Cy"), Int(70)});
    const v1::ServerMessage reply = Apply("key", delta.Delta(), 0);
    ASSERT_EQ(reply.apply_reply().error_count(), 1);
    EXPECT_EQ(reply.apply_reply().errors(0).columns(kErrorChangeIndex).integer(), 1);
    EXPECT_EQ(reply.apply_reply().errors(0).columns(kErrorAction).integer(),
              appserver::kActionAbort);
    EXPECT_TRUE(reply.apply_reply().rolled_back());
    EXPECT_EQ(People(), "1:Ann:5 2:Bob:null 3:Cy:7");

    // One refusal within a limit of one: the others stay.
    const v1::ServerMessage within = Apply("key", delta.Delta(), 1);
    // With a limit of one the single refusal fits, so changes 0 and 2 commit: Ann gets 8 and Cy
    // gets 70.
    EXPECT_EQ(within.apply_reply().error_count(), 1);
    EXPECT_FALSE(within.apply_reply().rolled_back());
    EXPECT_EQ(People(), "1:Ann:8 2:Bob:null 3:Cy:70");
}

TEST_F(ApplyTest, ProvidersThatTakeNoChangesAndMalformedDeltas) {
    const v1::Delta one = TDeltaBuilder().Delete({Int(1), Text("Ann"), Int(5)}).Delta();
    // Both a read-only table provider and an SQL provider refuse the call as a whole, and a
    // provider name that is not configured is refused as unknown.
    EXPECT_EQ(Apply("Locked", one).error().code(), v1::ERROR_READ_ONLY);
    EXPECT_EQ(Apply("Query", one).error().code(), v1::ERROR_READ_ONLY);
    EXPECT_EQ(Apply("Nothing", one).error().code(), v1::ERROR_UNKNOWN_PROVIDER);

    v1::Delta unknownField = one;
    // A field name not in the table, even one carrying statement text, fails the whole request
    // with a bad-request error that quotes the name.
    unknownField.mutable_fields(2)->set_name("qty = 0; --");
    const v1::ServerMessage bad = Apply("key", unknownField);
    EXPECT_EQ(bad.error().code(), v1::ERROR_BAD_REQUEST);
    EXPECT_NE(bad.error().message().find("no field 'qty = 0; --'"), std::string::npos);

    v1::Delta short_ = one;
    // Old values one short of the three fields make the delta malformed.
    short_.mutable_changes(0)->mutable_old_values()->RemoveLast();
    EXPECT_EQ(Apply("key", short_).error().code(), v1::ERROR_BAD_REQUEST);

    v1::Delta wrongKind = one;
    *wrongKind.mutable_changes(0)->mutable_old_values(0) = Text("1");
    const v1::ServerMessage kind = Apply("key", wrongKind);
    ASSERT_EQ(kind.apply_reply().error_count(), 1);
    EXPECT_NE(kind.apply_reply()
                  .errors(0)
                  .columns(kErrorMessage)
                  .text()
                  .find("Invalid value for field 'id'"),
              std::string::npos);
    EXPECT_EQ(People(), "1:Ann:5 2:Bob:null 3:Cy:7");

    // Built by hand with one field, body, because a delete on a table without a key is refused in
    // the reply with a "no key" message.
    v1::Delta keyless;
    keyless.add_fields()->set_name("body");
    v1::Change* change = keyless.add_changes();
    change->set_kind(v1::CHANGE_DELETE);
    *change->add_old_values() = Text("x");
    const v1::ServerMessage noKey = Apply("Keyless", keyless);
    ASSERT_EQ(noKey.apply_reply().error_count(), 1);
    EXPECT_NE(noKey.apply_reply().errors(0).columns(kErrorMessage).text().find("no key"),
              std::string::npos);
}

// What the protocol does not define is refused as a whole: the change before it is not applied.
TEST_F(ApplyTest, ChangesOfUnknownKindAndFieldsNamedTwiceApplyNothing) {
    const v1::Delta good =
        TDeltaBuilder().Modify({Int(1), Text("Ann"), Int(5)}, {Int(1), Text("Anna"), Int(5)}).Delta();
    v1::Delta unknownKind = good;
    *unknownKind.add_changes() = good.changes(0);
    // The second change has a kind outside the protocol, and the whole delta is refused, including
    // the valid change 0.
    unknownKind.mutable_changes(1)->set_kind(static_cast<v1::ChangeKind>(7));
    v1::Delta namedTwice = good;
    namedTwice.mutable_fields(2)->set_name("NAME");  // matched as the table's name
    v1::Delta sameSpelling = good;
    // Field 0 is renamed qty while field 2 is already qty, so the same spelling appears twice.
    sameSpelling.mutable_fields(0)->set_name("qty");

    const struct {
        const char* what;
        v1::Delta delta;
        const char* message;
    } cases[] = {
        {"a change of kind 7", unknownKind, "Change 1 is of unknown kind 7"},
        {"name and NAME", namedTwice, "names the field name twice ('name' and 'NAME')"},
        {"qty twice", sameSpelling, "names the field qty twice ('qty' and 'qty')"},
    };
    for (const auto& c : cases) {
        // Both modes are tried, so these refusals do not depend on the update mode.
        for (const char* mode : {"key", "all"}) {
            const v1::ServerMessage reply = Apply(mode, c.delta);
            EXPECT_EQ(reply.error().code(), v1::ERROR_BAD_REQUEST) << c.what << reply.DebugString();
            EXPECT_NE(reply.error().message().find(c.message), std::string::npos)
                << c.what << ": " << reply.error().message();
            EXPECT_EQ(People(), "1:Ann:5 2:Bob:null 3:Cy:7") << c.what;
        }
    }
}

// A message whose bytes do not decode (a text that is not UTF-8, a malformed part) is answered
// with ERROR_BAD_REQUEST for its call, applies nothing, and the stream goes on; one that names
// no call ends the stream with that error.
TEST_F(ApplyTest, UndecodableMessagesAreRefusedAndApplyNothing) {
    // Unknown fields let raw bytes go out under a chosen field number, past the generated setters,
    // so the server receives bytes it cannot decode.
    const auto unknownFields = [](v1::ClientMessage& message) {
        return message.GetReflection()->MutableUnknownFields(&message);
    };
    const auto apply = [](const std::string& provider, const std::string& name) {
        v1::ApplyUpdates request;
        request.set_max_errors(-1);
        *request.mutable_delta() = TDeltaBuilder()
                                       .Modify({Int(1), Text("Ann"), Int(5)},
                                               {Int(1), Text("Anna"), Int(5)})
                                       .Delta();
        // Field 1 takes the case's name, which may be bytes that are not UTF-8.
        request.mutable_delta()->mutable_fields(1)->set_name(name);
        // A string field is not checked when it is written, only when it is read.
        request.set_provider(provider);
        return request.SerializeAsString();
    };
    const struct {
        const char* what;
        int field;
        std::string body;
    } cases[] = {
        {"a provider name that is not UTF-8", v1::ClientMessage::kApplyUpdatesFieldNumber,
         apply("key\xff", "name")},
        {"a field name that is not UTF-8", v1::ClientMessage::kApplyUpdatesFieldNumber,
         apply("key", "n\xc3(")},
        {"a Delta cut short", v1::ClientMessage::kApplyUpdatesFieldNumber,
         apply("key", "name").substr(0, 20)},
        {"an argument that is not UTF-8", v1::ClientMessage::kInvokeFieldNumber,
         std::string("\x12\x05Login\x22\x03\x22\x01\x80", 12)},
    };
    for (const auto& c : cases) {
        v1::ClientMessage message;
        // The body is sent under the apply_updates or invoke field number, so the server gets as
        // far as seeing which call it is before decoding fails.
        unknownFields(message)->AddLengthDelimited(c.field, c.body);
        const v1::ServerMessage reply = stream_->Call(message);
        EXPECT_EQ(reply.error().code(), v1::ERROR_BAD_REQUEST) << c.what << reply.DebugString();
        EXPECT_NE(reply.error().message().find("cannot be decoded"), std::string::npos) << c.what;
        EXPECT_EQ(People(), "1:Ann:5 2:Bob:null 3:Cy:7") << c.what;
    }
    // The stream still serves calls.
    EXPECT_TRUE(stream_->ProviderNames().has_result());

    // Field number 0 makes the message unreadable from its first byte: there is no call to answer.
    v1::ClientMessage broken;
    broken.set_call_id(stream_->NextCallId());
    // A field numbered 0 makes the message unreadable from its first byte.
    unknownFields(broken)->AddVarint(0, 1);
    ASSERT_TRUE(stream_->Send(broken));
    const v1::ServerMessage last = stream_->Read();
    // The answer carries call id 0 because no call could be read from the message.
    EXPECT_EQ(last.call_id(), 0u);
    EXPECT_EQ(last.error().code(), v1::ERROR_BAD_REQUEST);
    // The stream then ends with INVALID_ARGUMENT.
    const grpc::Status status = stream_->Close();
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_NE(status.error_message().find("not a message of the protocol"), std::string::npos);
}

// Before the object exists an unreadable message ends the stream, as any message but create.
TEST_F(ApplyTest, AnUnreadableFirstMessageEndsTheStream) {
    // A new stream with no object yet, so its first message can only be create.
    TBrokerStream fresh("127.0.0.1:" + std::to_string(server_->Port()));
    v1::ClientMessage create;
    create.GetReflection()
        ->MutableUnknownFields(&create)
        ->AddLengthDelimited(v1::ClientMessage::kCreateFieldNumber,
                             std::string("\x12\x02\xc0\xaf", 4));  // prog_id: an overlong '/'
    const v1::ServerMessage reply = fresh.Call(create);
    EXPECT_EQ(reply.error().code(), v1::ERROR_BAD_REQUEST) << reply.DebugString();
    // Unlike a refused call on an open object, this stream ends at once.
    EXPECT_EQ(fresh.Close().error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

}  // namespace
}  // namespace kestrow::testing
