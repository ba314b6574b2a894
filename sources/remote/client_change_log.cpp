// The client dataset's change log: posting and deleting rows, sending the changes to the server
// and settling the log by the server's answer.
#include <algorithm>

#include "generate/errors.h"
#include "kestrow_remote.pb.h"
#include "sources/remote/unsettled_apply.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace {

// Reads an integer column of a refused-change row; a missing column, or a column of another kind,
// reads as 0.
std::int64_t IntegerColumn(const remote::v1::ErrorRow& row, int column) {
    if (row.columns_size() <= column) return 0;
    const auto& value = row.columns(column);
    return value.kind_case() == remote::v1::Variant::kInteger ? value.integer() : 0;
}

// Text counterpart of IntegerColumn: a missing or non-text column gives an empty string.
std::string TextColumn(const remote::v1::ErrorRow& row, int column) {
    if (row.columns_size() <= column) return {};
    const auto& value = row.columns(column);
    return value.kind_case() == remote::v1::Variant::kText ? value.text() : std::string();
}

// Positions of the columns of a refused change.
enum TErrorColumn { ecIndex = 0, ecPreviousError = 1, ecMessage = 2, ecContext = 3, ecAction = 4,
                    ecErrorCode = 5 };

}  // namespace

// Missing columns fall back to empty text and 0, so a sparse error row still yields an exception.
EReconcileError TvgClientDataSet::ReconcileErrorOf(const remote::v1::ErrorRow& row) {
    return EReconcileError(TextColumn(row, ecMessage), TextColumn(row, ecContext),
                           static_cast<int>(IntegerColumn(row, ecErrorCode)),
                           static_cast<int>(IntegerColumn(row, ecPreviousError)));
}

// The log --------------------------------------------------------------------------------------

void TvgClientDataSet::NoteChange(std::uint32_t row, TRowStatus status) {
    // Only a row's first change away from Unchanged saves its original values and adds it to
    // changeOrder_; later changes keep that first original. An insert saves none because the
    // server has no such row yet. E.g. a loaded row that is edited and then deleted keeps its
    // pre-edit values as the original and ends Deleted.
    const TRowStatus before = status_[row];
    if (before == TRowStatus::Unchanged) {
        if (status != TRowStatus::Inserted) originals_[row] = store_.RowValues(row);
        changeOrder_.push_back(row);
    }
    // A row inserted here stays an insert when edited, and is forgotten when deleted.
    if (before == TRowStatus::Inserted) {
        // Forgotten here means Dead and removed from delivery_. The row stays in changeOrder_, but
        // PendingRows skips Dead rows, so nothing is sent for it.
        if (status == TRowStatus::Deleted) {
            status_[row] = TRowStatus::Dead;
            delivery_.erase(std::find(delivery_.begin(), delivery_.end(), row));
        }
        return;
    }
    // For other rows the new status overwrites the old one, so a modified row that is later
    // deleted is sent as a delete.
    status_[row] = status;
}

// Takes a row's change as the server's state. A deleted row becomes Dead and leaves delivery_; any
// other row that is not Dead becomes Unchanged. The saved original and the refusal text are
// dropped, and changeOrder_ keeps the row until the caller rebuilds it from PendingRows.
void TvgClientDataSet::Merge(std::uint32_t row) {
    if (status_[row] == TRowStatus::Deleted) {
        status_[row] = TRowStatus::Dead;
        delivery_.erase(std::find(delivery_.begin(), delivery_.end(), row));
    } else if (status_[row] != TRowStatus::Dead) {
        status_[row] = TRowStatus::Unchanged;
    }
    originals_.erase(row);
    refusals_.erase(row);
}

// Modified and deleted rows get their saved originals written back field by field. A locally
// inserted row is discarded as Dead. Unchanged and Dead rows only lose their saved original and
// refusal text.
void TvgClientDataSet::Undo(std::uint32_t row) {
    switch (status_[row]) {
        case TRowStatus::Modified:
        case TRowStatus::Deleted: {
            const auto original = originals_.find(row);
            if (original != originals_.end()) {
                for (int c = 0; c < FieldCount(); ++c) {
                    store_.Write(row, c, original->second[static_cast<std::size_t>(c)]);
                }
            }
            status_[row] = TRowStatus::Unchanged;
            break;
        }
        case TRowStatus::Inserted:
            status_[row] = TRowStatus::Dead;
            delivery_.erase(std::find(delivery_.begin(), delivery_.end(), row));
            break;
        default:
            break;
    }
    originals_.erase(row);
    refusals_.erase(row);
}

// Rows in the order they were first changed, filtered to those still waiting to be sent; Unchanged
// and Dead entries of changeOrder_ are skipped.
std::vector<std::uint32_t> TvgClientDataSet::PendingRows() const {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t row : changeOrder_) {
        const TRowStatus status = status_[row];
        if (status == TRowStatus::Modified || status == TRowStatus::Inserted ||
            status == TRowStatus::Deleted) {
            rows.push_back(row);
        }
    }
    return rows;
}

int TvgClientDataSet::ChangeCount() const {
    return static_cast<int>(PendingRows().size());
}

// Kept until the row's change is applied or undone, so that the rows can show it.
void TvgClientDataSet::NoteRefusal(std::uint32_t row, const remote::v1::ErrorRow& error) {
    // The shown text is the message alone, or the message and the context joined by a newline when
    // the context is not empty.
    std::string text = TextColumn(error, ecMessage);
    const std::string context = TextColumn(error, ecContext);
    if (!context.empty()) text += "\n" + context;
    refusals_[row] = std::move(text);
}

// Deltas ---------------------------------------------------------------------------------------

remote::v1::Delta TvgClientDataSet::NewDelta() const {
    // Every delta starts with the definitions of all fields, built the same way each time,
    // followed by its changes.
    remote::v1::Delta delta;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& field = Fields(i);
        auto* def = delta.add_fields();
        def->set_name(field.FieldName());
        def->set_field_type(static_cast<std::uint32_t>(field.DataType()));
        def->set_size(field.Size());
        def->set_required(field.Required());
        def->set_read_only(field.ReadOnly());
    }
    return delta;
}

// One change of `row`: `newValues` are the values after the change (the stored ones when null).
void TvgClientDataSet::AddChange(remote::v1::Delta& delta, std::uint32_t row, TRowStatus status,
                                 const std::vector<TFieldValue>* newValues) const {
    auto* change = delta.add_changes();
    std::vector<TFieldValue> stored;
    // A delete carries no new values; any other status without explicit values takes the stored
    // row.
    if (newValues == nullptr && status != TRowStatus::Deleted) {
        stored = store_.RowValues(row);
        newValues = &stored;
    }
    const auto original = originals_.find(row);
    std::vector<TFieldValue> before;
    // Old values come from the saved original if there is one, otherwise from the stored row; an
    // insert has none.
    if (status != TRowStatus::Inserted) {
        before = original != originals_.end() ? original->second : store_.RowValues(row);
    }
    switch (status) {
        case TRowStatus::Inserted:
            change->set_kind(remote::v1::CHANGE_INSERT);
            break;
        case TRowStatus::Deleted:
            change->set_kind(remote::v1::CHANGE_DELETE);
            break;
        default:
            change->set_kind(remote::v1::CHANGE_MODIFY);
            break;
    }
    // Each field gets its old value, its new value and a changed flag. An insert flags every
    // field, a delete flags none, and a modify flags the fields whose new value differs from the
    // old one, e.g. an edit from (1,"a") to (1,"b") gives false, true.
    for (int c = 0; c < FieldCount(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        const TFieldType type = Fields(c).DataType();
        if (!before.empty()) ValueToProto(type, before[i], *change->add_old_values());
        if (newValues != nullptr) ValueToProto(type, (*newValues)[i], *change->add_new_values());
        change->add_changed(status == TRowStatus::Inserted ||
                            (newValues != nullptr && !before.empty() && before[i] != (*newValues)[i]));
    }
}

void TvgClientDataSet::SendAtOnce(const remote::v1::Delta& delta) {
    remote::v1::ApplyUpdatesReply reply;
    // NameWriteThrough reuses the pending name when the same delta is posted again after a lost
    // answer, so a repeat goes under the same name as before.
    const std::string applyId = NameWriteThrough(delta);
    const auto send = [&] { Server().AS_ApplyUpdatesNamed(providerName_, applyId, delta, 0, reply); };
    try {
        try {
            send();
        } catch (const ESessionLost&) {
            send();  // on a new session, under the same name
        }
    } catch (const ETransportError&) {
        // unsettled_ stays set here, keeping the name for the next post of this change.
        throw;  // the answer was lost: a post of the same change goes under the same name
    } catch (...) {
        unsettled_.reset();
        throw;
    }
    // Any answer settles the name, including one that refuses the change.
    unsettled_.reset();
    // Only the first refusal is raised; a rollback, or an error count given without error rows,
    // raises a general reconcile error instead.
    if (reply.errors_size() > 0) throw ReconcileErrorOf(reply.errors(0));
    if (reply.rolled_back() || reply.error_count() > 0) {
        throw EReconcileError("The server did not apply the change", "", 0, 0);
    }
}

// Posting and deleting ---------------------------------------------------------------------------

void TvgClientDataSet::DoPost() {
    if (inserting_) {
        if (autoPost_) {
            // With AutoPost the insert is sent before it is stored, so a refusal throws before the
            // row is added. AddChange reads only buffer_ for an insert, so the row number it is
            // given is not used.
            remote::v1::Delta delta = NewDelta();
            AddChange(delta, 0, TRowStatus::Inserted, &buffer_);
            SendAtOnce(delta);
        }
        const std::uint32_t row = store_.AppendRow(buffer_);
        // The new row starts Unchanged so that NoteChange below records the insert as its first
        // change.
        status_.push_back(TRowStatus::Unchanged);
        // The new row goes before the row that was current, as it was shown while inserting.
        auto at = delivery_.end();
        if (beforeInsert_ >= 0) {
            at = std::find(delivery_.begin(), delivery_.end(),
                           static_cast<std::uint32_t>(beforeInsert_));
        }
        delivery_.insert(at, row);
        // With AutoPost the row has already been sent, so it stays Unchanged and out of the log.
        if (!autoPost_) NoteChange(row, TRowStatus::Inserted);
        RebuildView(row);
    } else {
        const auto row = static_cast<std::uint32_t>(CurrentRow());
        if (autoPost_) {
            remote::v1::Delta delta = NewDelta();
            // The whole buffer goes as new values; fields equal to the stored row are flagged as
            // unchanged.
            AddChange(delta, row, TRowStatus::Modified, &buffer_);
            SendAtOnce(delta);
        } else {
            // NoteChange runs before the store is written, so the original it saves is the row
            // before this edit.
            NoteChange(row, TRowStatus::Modified);
        }
        for (int c = 0; c < FieldCount(); ++c) {
            if (changed_[static_cast<std::size_t>(c)]) {
                store_.Write(row, c, buffer_[static_cast<std::size_t>(c)]);
            }
        }
        // Without index fields the view's order does not depend on values, so only a sorted view
        // is rebuilt.
        if (!indexFields_.empty()) RebuildView(row);
    }
    editing_ = inserting_ = false;
    buffer_.clear();
}

bool TvgClientDataSet::DoDelete() {
    const auto row = static_cast<std::uint32_t>(CurrentRow());
    // The cursor's position is kept so it stays in place, clamped to the new last row; e.g.
    // deleting the last of 5 rows at position 4 leaves the cursor at 3.
    const std::int64_t at = cursor_;
    if (autoPost_) {
        remote::v1::Delta delta = NewDelta();
        AddChange(delta, row, TRowStatus::Deleted, nullptr);
        SendAtOnce(delta);
        // The server took the delete, so the row goes at once without entering the log.
        status_[row] = TRowStatus::Dead;
        delivery_.erase(std::find(delivery_.begin(), delivery_.end(), row));
    } else {
        NoteChange(row, TRowStatus::Deleted);
    }
    // RebuildView hides Deleted rows, so a logged delete leaves the view but stays in delivery_
    // for Undo.
    RebuildView(-1);
    cursor_ = view_.empty() ? -1 : std::min<std::int64_t>(at, static_cast<std::int64_t>(view_.size()) - 1);
    return cursor_ >= 0;
}

// Applying and cancelling ------------------------------------------------------------------------

int TvgClientDataSet::ApplyUpdates(int maxErrors) {
    if (!Active()) Error("Cannot perform this operation on a closed dataset");
    CheckBrowseMode();
    int refused = 0;
    std::vector<std::uint32_t> held;
    if (unsettled_) {
        // The apply whose answer was lost goes again first, as it was sent.
        bool rolledBack = false;
        refused = SendNamedApply(held, rolledBack);
        // After a rollback nothing of that apply was merged, and the pending rows are not sent.
        if (rolledBack) return refused;
    }
    std::vector<std::uint32_t> rows = PendingRows();
    // Rows refused just now wait for the user.
    std::erase_if(rows, [&held](std::uint32_t row) {
        return std::find(held.begin(), held.end(), row) != held.end();
    });
    // When nothing new is pending, only the unsettled apply's refusals are counted.
    if (rows.empty()) return refused;
    // NameApply copies the rows, statuses and values into unsettled_ before sending, so a lost
    // answer keeps exactly this set under its name.
    NameApply(rows, maxErrors);
    bool rolledBack = false;
    // A failure of the call leaves the log exactly as it was.
    return refused + SendNamedApply(held, rolledBack);
}

void TvgClientDataSet::Settle(const std::vector<std::uint32_t>& sent,
                              const remote::v1::ApplyUpdatesReply& reply) {
    // The current row is remembered so that the rebuilt view can return to it after merges and
    // undos.
    const std::int64_t current = CurrentRow();
    std::vector<bool> refused(sent.size(), false);
    for (const auto& error : reply.errors()) {
        // A refusal's index column is the change's position in the sent apply; an index outside
        // the sent rows is ignored.
        const std::int64_t index = IntegerColumn(error, ecIndex);
        if (index >= 0 && index < static_cast<std::int64_t>(sent.size())) {
            refused[static_cast<std::size_t>(index)] = true;
            NoteRefusal(sent[static_cast<std::size_t>(index)], error);
        }
    }
    // On a rollback the server applied nothing, so no row is merged; refusals are still noted and
    // reported.
    if (!reply.rolled_back()) {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // kNoRow marks rows that SendNamedApply found changed here since sending; they stay in
            // the log.
            if (!refused[i] && sent[i] != kNoRow) Merge(sent[i]);
        }
    }
    // Each refusal is reported and settled by the action the handler leaves. After an abort the
    // remaining refusals stay in the log unreported.
    std::exception_ptr handlerError;
    for (const auto& error : reply.errors()) {
        const std::int64_t index = IntegerColumn(error, ecIndex);
        if (index < 0 || index >= static_cast<std::int64_t>(sent.size())) continue;
        const std::uint32_t row = sent[static_cast<std::size_t>(index)];
        const TRowStatus status = status_[row];
        const TUpdateKind kind = status == TRowStatus::Inserted  ? TUpdateKind::ukInsert
                                 : status == TRowStatus::Deleted ? TUpdateKind::ukDelete
                                                                 : TUpdateKind::ukModify;
        // The server's suggested action is abort for 1 and skip for any other value; the handler
        // may change it.
        TReconcileAction action =
            IntegerColumn(error, ecAction) == 1 ? TReconcileAction::raAbort : TReconcileAction::raSkip;
        if (onReconcileError_) {
            try {
                // A throwing handler ends the loop as an abort, and its exception is rethrown only
                // after the log and the view are settled.
                onReconcileError_(*this, ReconcileErrorOf(error), kind, action);
            } catch (...) {
                handlerError = std::current_exception();
                action = TReconcileAction::raAbort;
            }
        }
        if (action == TReconcileAction::raAbort) break;
        // Skip leaves the refused change in the log for a later apply; Cancel undoes it and Merge
        // takes it as the server's state.
        if (action == TReconcileAction::raCancel) Undo(row);
        if (action == TReconcileAction::raMerge) Merge(row);
    }
    // Rebuilding changeOrder_ drops merged, undone and dead rows and keeps the rest in
    // first-change order.
    changeOrder_ = PendingRows();
    RebuildView(current);
    Resync(cursor_ >= 0);
    if (handlerError) std::rethrow_exception(handlerError);
}

void TvgClientDataSet::CancelUpdates() {
    if (!Active()) return;
    Cancel();
    // What the server did with an apply whose answer was lost is given up with the changes.
    unsettled_.reset();
    // Nothing to undo: the rows and the cursor (with its flags) stay as they are, as after an
    // open, where setting AutoPost comes here.
    if (changeOrder_.empty()) return;
    // Undo runs on every row in changeOrder_; merged or dead entries only lose their saved state.
    const std::int64_t current = CurrentRow();
    for (std::uint32_t row : changeOrder_) Undo(row);
    changeOrder_.clear();
    originals_.clear();
    RebuildView(current);
    Resync(cursor_ >= 0);
}

void TvgClientDataSet::SetAutoPost(bool value) {
    if (Active()) {
        CheckBrowseMode();
        // Changing the mode on an open dataset first discards every pending change and any
        // unsettled apply.
        CancelUpdates();
    }
    autoPost_ = value;
}

}  // namespace kestrow
