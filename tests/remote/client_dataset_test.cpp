// The client dataset's cursor, order and change log, against an application server held in the
// test: it delivers a fixed table and answers each apply as the test scripts it, so that every
// settlement of the log can be shown.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "kestrow_remote.pb.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {
namespace {

namespace v1 = remote::v1;

struct TRow {
    std::int64_t id;
    std::string name;
};

// Delivers rows in batches of batchRows and records each apply (count, delta, maxErrors). Then
// answer fills the reply or throws. With no answer the reply stays empty, and the tests show that
// this settles every change.
class TScriptedServer : public TAppServer {
  public:
    std::vector<TRow> rows;
    // With 2 rows per batch, the five fixture rows arrive as batches of 2, 2 and 1.
    std::uint32_t batchRows = 2;
    int applyCalls = 0;
    v1::Delta lastDelta;
    // Starts at 99, a value different from the -1 and 0 the tests expect, so a check passes only
    // once an apply has set it.
    int lastMaxErrors = 99;
    // Filled only by named applies.
    std::vector<std::string> names;  // of every apply, in order
    std::function<void(const v1::Delta&, v1::ApplyUpdatesReply&)> answer;

    TVariant AS_GetProviderNames() override { return TVariant::Null(); }

    void AS_GetRecords(const std::string&, int, TRecordsSink& sink) override {
        v1::RecordsHeader header;
        auto* id = header.add_fields();
        id->set_name("id");
        id->set_field_type(static_cast<std::uint32_t>(TFieldType::ftInteger));
        // Marks id as the key field.
        id->set_key(true);
        auto* name = header.add_fields();
        name->set_name("name");
        name->set_field_type(static_cast<std::uint32_t>(TFieldType::ftString));
        // Sets the name field's size, which the client reports as Size() = 20.
        name->set_size(20);
        sink.Header(header);
        // at steps by batchRows. The inner loop stops at the end of rows, so the last batch may be
        // short, and count holds the rows actually put in it.
        for (std::size_t at = 0; at < rows.size(); at += batchRows) {
            v1::RecordsBatch batch;
            auto* ids = batch.add_columns();
            auto* names = batch.add_columns();
            std::uint32_t count = 0;
            for (std::size_t i = at; i < rows.size() && i < at + batchRows; ++i, ++count) {
                ids->mutable_nulls()->push_back('\0');
                ids->add_integers(rows[i].id);
                names->mutable_nulls()->push_back('\0');
                names->add_values(rows[i].name);
            }
            batch.set_row_count(count);
            sink.Batch(batch);
        }
        sink.End(rows.size());
    }

    void AS_ApplyUpdates(const std::string&, const v1::Delta& delta, int maxErrors,
                         v1::ApplyUpdatesReply& reply) override {
        // These are recorded before the answer runs, so a call whose answer throws still counts
        // and still leaves its delta.
        ++applyCalls;
        lastDelta = delta;
        lastMaxErrors = maxErrors;
        if (answer) answer(delta, reply);
    }

    void AS_ApplyUpdatesNamed(const std::string& provider, const std::string& applyId,
                              const v1::Delta& delta, int maxErrors,
                              v1::ApplyUpdatesReply& reply) override {
        // The apply id is stored and then forwarded, so a named apply also updates applyCalls,
        // lastDelta and lastMaxErrors.
        names.push_back(applyId);
        AS_ApplyUpdates(provider, delta, maxErrors, reply);
    }
};

// A refused change as the server describes it: index, previous code, message, context, action,
// code.
void Refuse(v1::ApplyUpdatesReply& reply, int index, const std::string& message, int action = 0) {
    auto* row = reply.add_errors();
    row->add_columns()->set_integer(index);
    // The previous code is fixed at 7 and the final code at 42, which is why handlers see "|42|7".
    row->add_columns()->set_integer(7);
    row->add_columns()->set_text(message);
    row->add_columns()->set_text("context of " + std::to_string(index));
    row->add_columns()->set_integer(action);
    row->add_columns()->set_integer(42);
    // error_count grows with each call, so several refusals can share one reply.
    reply.set_error_count(reply.error_count() + 1);
}

class ClientDataSetTest : public ::testing::Test {
  protected:
    // Five rows whose names differ only by letter case. The handler logs
    // message|context|code|previous and the kind of each refusal, and it overrides the action only
    // when actionToLeave is set.
    void SetUp() override {
        server.rows = {{1, "b"}, {2, "B"}, {3, "a"}, {4, "A"}, {5, "c"}};
        cd.SetRemoteServer([this]() -> TAppServer& { return server; });
        cd.SetProviderName("People");
        cd.SetOnReconcileError([this](TDataSet&, const EReconcileError& e, TUpdateKind kind,
                                      TReconcileAction& action) {
            reported.push_back(e.Message() + "|" + e.Context() + "|" + std::to_string(e.ErrorCode()) +
                               "|" + std::to_string(e.PreviousError()));
            kinds.push_back(kind);
            if (actionToLeave) action = *actionToLeave;
        });
        // Opens only after the server and handler are in place, so the first load already uses
        // them.
        cd.Open();
    }

    std::vector<std::string> Column(const char* field) {
        std::vector<std::string> values;
        // Walks from the first row in the current order.
        for (cd.MoveFirst(); !cd.AtEnd(); cd.MoveNext()) values.push_back(cd.FieldNamed(field).TextValue());
        return values;
    }

    void MoveToId(std::int64_t id) {
        for (cd.MoveFirst(); !cd.AtEnd(); cd.MoveNext()) {
            if (cd.FieldNamed("id").TextValue() == std::to_string(id)) return;
        }
        FAIL() << "no row " << id;
    }

    // Each call adds one modify to the change log unless auto post sends it at once.
    void SetName(std::int64_t id, const std::string& name) {
        MoveToId(id);
        cd.Edit();
        cd.FieldNamed("name").SetValue(name);
        cd.Post();
    }

    TScriptedServer server;
    TvgClientDataSet cd{"cdClient"};
    std::vector<std::string> reported;
    std::vector<TUpdateKind> kinds;
    std::optional<TReconcileAction> actionToLeave;
};

TEST_F(ClientDataSetTest, OpensEveryRowOfEveryBatchWithTheFieldsOfTheHeader) {
    // Five rows even though they came in three batches.
    EXPECT_EQ(cd.RecordCount(), 5);
    EXPECT_EQ(cd.FieldCount(), 2);
    EXPECT_EQ(cd.Fields(1).Size(), 20);
    EXPECT_EQ(Column("name"), (std::vector<std::string>{"b", "B", "a", "A", "c"}));
}

TEST_F(ClientDataSetTest, OrdersByTheNamedFieldsWithLetterCaseSignificant) {
    // Surrounding spaces are trimmed and ';' separates names. Uppercase sorts before lowercase, so
    // the order is A, B, a, b, c, with ties broken by id.
    cd.SetIndexFieldNames(" name ; id");
    EXPECT_EQ(Column("name"), (std::vector<std::string>{"A", "B", "a", "b", "c"}));
    // An empty list drops the order and returns to arrival order.
    cd.SetIndexFieldNames("");
    EXPECT_EQ(Column("id"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    try {
        // An unknown name throws with the dataset name in front. The order then stays empty; it is
        // not set to the valid part "name".
        cd.SetIndexFieldNames("name;nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "cdClient: Field 'nope' not found");
    }
    EXPECT_EQ(cd.IndexFieldNames(), "");
}

TEST_F(ClientDataSetTest, ApplyWithNothingChangedSendsNothing) {
    // With nothing pending, the apply returns 0 refusals and makes no server call.
    EXPECT_EQ(cd.ApplyUpdates(-1), 0);
    EXPECT_EQ(server.applyCalls, 0);
}

TEST_F(ClientDataSetTest, OneRefusalOfThreeIsReportedAndTheOthersLeaveTheLog) {
    // The log holds three changes in this order: modify row 1, delete row 2, insert id 9.
    SetName(1, "one");
    MoveToId(2);
    cd.Delete();
    MoveToId(3);
    cd.Insert();
    cd.FieldNamed("id").SetValue(std::int64_t{9});
    cd.FieldNamed("name").SetValue(std::string("nine"));
    cd.Post();
    ASSERT_EQ(cd.ChangeCount(), 3);
    // Refuses change index 1, which is the delete.
    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply& reply) { Refuse(reply, 1, "gone"); };

    EXPECT_EQ(cd.ApplyUpdates(-1), 1);

    // The -1 passed to ApplyUpdates reaches the server unchanged.
    EXPECT_EQ(server.lastMaxErrors, -1);
    const v1::Delta& delta = server.lastDelta;
    ASSERT_EQ(delta.changes_size(), 3);
    EXPECT_EQ(delta.changes(0).kind(), v1::CHANGE_MODIFY);
    EXPECT_EQ(delta.changes(0).old_values(1).value(), "b");
    EXPECT_EQ(delta.changes(0).new_values(1).value(), "one");
    // changed flags mark only the name column as edited.
    EXPECT_FALSE(delta.changes(0).changed(0));
    EXPECT_TRUE(delta.changes(0).changed(1));
    EXPECT_EQ(delta.changes(1).kind(), v1::CHANGE_DELETE);
    EXPECT_EQ(delta.changes(1).old_values(0).integer(), 2);
    // A delete carries old values only.
    EXPECT_EQ(delta.changes(1).new_values_size(), 0);
    EXPECT_EQ(delta.changes(2).kind(), v1::CHANGE_INSERT);
    EXPECT_EQ(delta.changes(2).new_values(0).integer(), 9);

    EXPECT_EQ(reported, (std::vector<std::string>{"gone|context of 1|42|7"}));
    EXPECT_EQ(kinds, (std::vector<TUpdateKind>{TUpdateKind::ukDelete}));
    // The accepted modify and insert leave the log. Only the skipped delete stays.
    EXPECT_EQ(cd.ChangeCount(), 1);  // the refused delete, skipped
    server.answer = nullptr;
    EXPECT_EQ(cd.ApplyUpdates(-1), 0);
    // The resend carries only what was left, the delete.
    ASSERT_EQ(server.lastDelta.changes_size(), 1);
    EXPECT_EQ(server.lastDelta.changes(0).kind(), v1::CHANGE_DELETE);
    EXPECT_EQ(cd.ChangeCount(), 0);
}

TEST_F(ClientDataSetTest, ReconcileActionsSettleTheLog) {
    // suggested is the action put into each refusal. rolledBack marks the reply as rolled back.
    // pendingAfter, names and reports are what the log, the rows and the handler show afterwards.
    struct Case {
        const char* name;
        TReconcileAction action;
        int suggested;
        bool rolledBack;
        int pendingAfter;
        std::vector<std::string> names;
        std::size_t reports;
    };
    // Three edits go out and changes 0 and 1 (rows 1 and 2) are refused, while row 3 is accepted
    // unless the reply is rolled back. Skip keeps 2 pending. Cancel restores "b" and "B". Merge
    // and a handled refusal clear them. Abort stops after one report. A rollback keeps all 3.
    const Case cases[] = {
        {"skip keeps the refused change", TReconcileAction::raSkip, 0, false, 2, {"x", "y", "z", "A", "c"}, 2},
        {"cancel undoes it", TReconcileAction::raCancel, 0, false, 0, {"b", "B", "z", "A", "c"}, 2},
        {"merge takes it as applied", TReconcileAction::raMerge, 0, false, 0, {"x", "y", "z", "A", "c"}, 2},
        {"abort stops the reports", TReconcileAction::raAbort, 1, false, 2, {"x", "y", "z", "A", "c"}, 1},
        {"a rolled back apply keeps everything", TReconcileAction::raSkip, 0, true, 3, {"x", "y", "z", "A", "c"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening reloads the unchanged rows and discards the change log, so each case starts
        // clean.
        cd.Close();
        cd.Open();
        reported.clear();
        actionToLeave = c.action;
        SetName(1, "x");
        SetName(2, "y");
        SetName(3, "z");
        server.answer = [&c](const v1::Delta&, v1::ApplyUpdatesReply& reply) {
            Refuse(reply, 0, "first", c.suggested);
            Refuse(reply, 1, "second", c.suggested);
            reply.set_rolled_back(c.rolledBack);
        };
        // Two refusals are counted in every case, even when abort stops the second report.
        EXPECT_EQ(cd.ApplyUpdates(-1), 2);
        EXPECT_EQ(reported.size(), c.reports);
        EXPECT_EQ(cd.ChangeCount(), c.pendingAfter);
        EXPECT_EQ(Column("name"), c.names);
    }
}

// One edit, one delete and one insert leave the count at 5 - 1 + 1 = 5.
TEST_F(ClientDataSetTest, CancelUpdatesRestoresEditedDeletedAndInsertedRows) {
    SetName(1, "one");
    MoveToId(4);
    cd.Delete();
    cd.Insert();
    cd.FieldNamed("id").SetValue(std::int64_t{8});
    cd.Post();
    EXPECT_EQ(cd.RecordCount(), 5);
    // All three changes are undone: the edit reverts, row 4 returns in its place and id 8 goes.
    cd.CancelUpdates();
    EXPECT_EQ(cd.ChangeCount(), 0);
    EXPECT_EQ(Column("name"), (std::vector<std::string>{"b", "B", "a", "A", "c"}));
    EXPECT_EQ(Column("id"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(ClientDataSetTest, AFailedCallLeavesTheLogAsItWasAndTheNextApplySendsItAgain) {
    SetName(5, "five");
    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply&) {
        throw std::runtime_error("connection dropped");
    };
    // The error passes out of ApplyUpdates. The pending edit and its shown value stay, so the next
    // apply resends it.
    EXPECT_THROW(cd.ApplyUpdates(-1), std::runtime_error);
    EXPECT_EQ(cd.ChangeCount(), 1);
    EXPECT_EQ(Column("name").back(), "five");
    server.answer = nullptr;
    EXPECT_EQ(cd.ApplyUpdates(-1), 0);
    EXPECT_EQ(server.lastDelta.changes(0).new_values(1).value(), "five");
    EXPECT_EQ(cd.ChangeCount(), 0);
}

// An apply without an answer (the transport failed) keeps its name until an answer settles it;
// one the server answered, even with an error, is not sent under that name again.
TEST_F(ClientDataSetTest, AnApplyKeepsItsNameUntilAnAnswerSettlesIt) {
    // fail throws inside the server answer. sameName says whether the retry reuses the failed
    // apply's id.
    struct TCase {
        const char* what;
        std::function<void()> fail;
        bool sameName;
    };
    const TCase cases[] = {
        {"no answer", [] { throw ETransportError("No answer from the server within 30 s"); }, true},
        {"an error answer",
         [] { throw EServerError(TServerErrorCode::Database, "database is locked"); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        server.names.clear();
        SetName(5, c.what);
        server.answer = [&c](const v1::Delta&, v1::ApplyUpdatesReply&) { c.fail(); };
        EXPECT_THROW(cd.ApplyUpdates(-1), ERemoteError);
        EXPECT_EQ(cd.ChangeCount(), 1);
        // UnsettledApplyId holds the failed call's id only after a transport failure, and it is
        // empty after a server error.
        EXPECT_EQ(cd.UnsettledApplyId(), c.sameName ? server.names.at(0) : "");
        server.answer = nullptr;
        EXPECT_EQ(cd.ApplyUpdates(-1), 0);
        EXPECT_EQ(cd.ChangeCount(), 0);
        ASSERT_EQ(server.names.size(), 2u);
        EXPECT_EQ(server.names[1] == server.names[0], c.sameName);
        // Apply ids are 32 characters long.
        EXPECT_EQ(server.names[0].size(), 32u);
    }

    // A change resent under its name and refused is reported once and not sent again at once;
    // Cancel Updates gives an unsettled apply up.
    server.names.clear();
    SetName(4, "four");
    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply&) {
        throw ETransportError("The connection was lost");
    };
    EXPECT_THROW(cd.ApplyUpdates(-1), ETransportError);
    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply& reply) {
        Refuse(reply, 0, "Record not found or changed by another user");
    };
    // The resend goes under the kept id and is refused. The skipped change stays pending and is
    // reported once.
    EXPECT_EQ(cd.ApplyUpdates(-1), 1);
    EXPECT_EQ(reported.size(), 1u);
    // Only the failed call and its resend have reached the server.
    EXPECT_EQ(server.names.size(), 2u);
    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply&) {
        throw ETransportError("The connection was lost");
    };
    EXPECT_THROW(cd.ApplyUpdates(-1), ETransportError);
    EXPECT_NE(cd.UnsettledApplyId(), "");
    // Gives up the unsettled id together with the pending change.
    cd.CancelUpdates();
    EXPECT_EQ(cd.UnsettledApplyId(), "");
    EXPECT_EQ(cd.ChangeCount(), 0);

    // Write-through: a post tried again after a lost answer goes under the same name, another
    // value under a new one.
    cd.SetAutoPost(true);
    server.names.clear();
    MoveToId(2);
    cd.Edit();
    cd.FieldNamed("name").SetValue(std::string("two"));
    // The answer still throws a transport error. The row stays in edit, so Post can be tried
    // again, and the retry reuses the same id.
    EXPECT_THROW(cd.Post(), ETransportError);
    EXPECT_THROW(cd.Post(), ETransportError);
    server.answer = nullptr;
    // A different value is a new change, so this post goes under a new id and succeeds.
    cd.FieldNamed("name").SetValue(std::string("deux"));
    cd.Post();
    ASSERT_EQ(server.names.size(), 3u);
    EXPECT_EQ(server.names[1], server.names[0]);
    EXPECT_NE(server.names[2], server.names[0]);
    EXPECT_EQ(cd.UnsettledApplyId(), "");
}

TEST_F(ClientDataSetTest, WriteThroughSendsEachPostAtOnce) {
    // With auto post, each post is its own apply with maxErrors 0 and one change, and nothing
    // stays in the log.
    cd.SetAutoPost(true);
    SetName(2, "two");
    EXPECT_EQ(server.applyCalls, 1);
    EXPECT_EQ(server.lastMaxErrors, 0);
    EXPECT_EQ(server.lastDelta.changes_size(), 1);
    EXPECT_EQ(cd.ChangeCount(), 0);
    // Nothing is pending, so "two" stays.
    cd.CancelUpdates();
    EXPECT_EQ(Column("name")[1], "two");

    server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply& reply) {
        Refuse(reply, 0, "Record not found or changed by another user");
    };
    MoveToId(3);
    cd.Edit();
    cd.FieldNamed("name").SetValue(std::string("three"));
    // A refused write-through post throws EReconcileError to the caller instead of going to the
    // handler. The row stays in edit with the new value.
    try {
        cd.Post();
        FAIL();
    } catch (const EReconcileError& e) {
        EXPECT_EQ(e.Message(), "Record not found or changed by another user");
        EXPECT_EQ(e.Context(), "context of 0");
        EXPECT_EQ(e.ErrorCode(), 42);
        EXPECT_EQ(e.PreviousError(), 7);
    }
    EXPECT_EQ(cd.State(), TDataSetState::dsEdit);
    EXPECT_EQ(cd.FieldNamed("name").TextValue(), "three");
    // Cancel restores the stored value, "a".
    cd.Cancel();
    EXPECT_EQ(cd.FieldNamed("name").TextValue(), "a");
    EXPECT_TRUE(reported.empty());

    // A refused delete throws and keeps the row. Once the server accepts it, the count drops to 4.
    EXPECT_THROW(cd.Delete(), EReconcileError);
    EXPECT_EQ(cd.RecordCount(), 5);
    server.answer = nullptr;
    cd.Delete();
    EXPECT_EQ(cd.RecordCount(), 4);
    EXPECT_EQ(server.lastDelta.changes(0).kind(), v1::CHANGE_DELETE);
}

TEST_F(ClientDataSetTest, SettingAutoPostUndoesPendingEdits) {
    // Two pending edits. Switching auto post on discards them without any apply.
    SetName(1, "x");
    SetName(2, "y");
    cd.SetAutoPost(true);
    EXPECT_EQ(cd.ChangeCount(), 0);
    EXPECT_EQ(Column("name"), (std::vector<std::string>{"b", "B", "a", "A", "c"}));
    EXPECT_EQ(server.applyCalls, 0);
}

// The refusal stays with its row (wherever the order puts it) while the change is pending, and
// goes when the change is applied or undone, however that happens.
TEST_F(ClientDataSetTest, ARefusalStaysWithItsRowUntilTheChangeIsSettled) {
    struct Case {
        const char* name;
        TReconcileAction action;  // left by the handler for the refusal
        std::function<void(TvgClientDataSet&, TScriptedServer&)> then;
        std::string after;  // the refusal of row 3 afterwards
    };
    // Message and context joined by a newline. Row 3 is change index 1 of the two edits, after row
    // 1's.
    const std::string refusal = "gone\ncontext of 1";
    const Case cases[] = {
        {"skipped", TReconcileAction::raSkip, nullptr, refusal},
        {"skipped, then ordered", TReconcileAction::raSkip,
         [](TvgClientDataSet& cd, TScriptedServer&) { cd.SetIndexFieldNames("name"); }, refusal},
        {"cancelled by the handler", TReconcileAction::raCancel, nullptr, ""},
        {"merged by the handler", TReconcileAction::raMerge, nullptr, ""},
        {"skipped, then applied", TReconcileAction::raSkip,
         [](TvgClientDataSet& cd, TScriptedServer& server) {
             server.answer = nullptr;
             cd.ApplyUpdates(-1);
         },
         ""},
        {"skipped, then Cancel Updates", TReconcileAction::raSkip,
         [](TvgClientDataSet& cd, TScriptedServer&) { cd.CancelUpdates(); }, ""},
        {"skipped, then reopened", TReconcileAction::raSkip,
         [](TvgClientDataSet& cd, TScriptedServer&) {
             cd.Close();
             cd.Open();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing, clearing the order and reopening starts each case in arrival order with an
        // empty log.
        cd.Close();
        cd.SetIndexFieldNames("");
        cd.Open();
        actionToLeave = c.action;
        SetName(1, "x");
        SetName(3, "z");
        server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply& reply) {
            Refuse(reply, 1, "gone");
        };
        // Row 1's change is accepted and row 3's is refused.
        cd.ApplyUpdates(-1);
        if (c.then) c.then(cd, server);
        MoveToId(1);
        EXPECT_EQ(cd.RefusedChange(), "");
        MoveToId(3);
        EXPECT_EQ(cd.RefusedChange(), c.after);
        // While the row is edited again, and never for a row being inserted.
        cd.Edit();
        EXPECT_EQ(cd.RefusedChange(), c.after);
        cd.Cancel();
        cd.Insert();
        EXPECT_EQ(cd.RefusedChange(), "");
        cd.Cancel();
    }
}

// Every change of the rows under the cursor is told to the observers (the grid reads its rows
// again), and then the move of the cursor.
TEST_F(ClientDataSetTest, ObserversAreToldOfEveryChangeOfTheRows) {
    struct Watch : TDataSetObserver {
        std::vector<std::string> events;
        // Events are recorded in the order they are told.
        void DataSetRecordsChanged(TDataSet&) override { events.push_back("rows"); }
        void DataSetScrolled(TDataSet&) override { events.push_back("scrolled"); }
    } watch;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each of these must notify exactly "rows" and then "scrolled".
    const Case cases[] = {
        {"an order", [&] { cd.SetIndexFieldNames("name"); }},
        {"no order", [&] { cd.SetIndexFieldNames(""); }},
        {"Cancel Updates", [&] { cd.CancelUpdates(); }},
        {"Auto post", [&] { cd.SetAutoPost(!cd.AutoPost()); }},
        {"an apply", [&] { cd.ApplyUpdates(-1); }},
        {"an apply with a refusal",
         [&] {
             server.answer = [](const v1::Delta&, v1::ApplyUpdatesReply& reply) {
                 Refuse(reply, 0, "gone");
             };
             cd.ApplyUpdates(-1);
             server.answer = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Auto post is turned off and one edit is left pending, so cancel and apply have a change
        // to work on. The observer is added after the edit, so the edit's own events are not
        // recorded.
        cd.SetAutoPost(false);
        SetName(2, "two");
        cd.AddObserver(&watch);
        c.change();
        cd.RemoveObserver(&watch);
        EXPECT_EQ(watch.events, (std::vector<std::string>{"rows", "scrolled"}));
        watch.events.clear();
    }
}

TEST_F(ClientDataSetTest, AfterOpenAndAfterCloseFollowTheState) {
    std::vector<std::string> events;
    // "?" marks a call made while the dataset was in the wrong state.
    cd.SetAfterOpen([&](TDataSet& d) { events.push_back(d.Active() ? "open" : "?"); });
    cd.SetAfterClose([&](TDataSet& d) { events.push_back(d.Active() ? "?" : "close"); });
    cd.Close();
    // Closing an already closed dataset raises no second close event, and Edit and Cancel raise
    // neither event.
    cd.Close();
    cd.Open();
    cd.Edit();
    cd.Cancel();
    EXPECT_EQ(events, (std::vector<std::string>{"close", "open"}));
}

}  // namespace
}  // namespace kestrow
