// The client dataset (`cdClient`): all records of one provider of an application server, held in
// memory column by column, browsed, ordered and edited here, with a log of the changes not yet
// sent back. Changes go to the server on ApplyUpdates, or one by one as they are posted in
// write-through mode (AutoPost).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "generate/dataset.h"
#include "generate/table_schema.h"
#include "sources/remote/app_server.h"
#include "sources/remote/column_store.h"
#include "sources/remote/reconcile_error.h"

namespace kestrow::remote::v1 {
class ApplyUpdatesReply;
class ErrorRow;
}  // namespace kestrow::remote::v1

namespace kestrow {

class TvgClientDataSet : public TDataSet {
  public:
    // Gives the application-server interface for each request to the server; it may connect.
    using TAppServerSource = std::function<TAppServer&()>;
    using TReconcileErrorEvent = std::function<void(TDataSet& dataSet, const EReconcileError& e,
                                                    TUpdateKind updateKind,
                                                    TReconcileAction& action)>;
    using TDataSetEvent = std::function<void(TDataSet& dataSet)>;

    explicit TvgClientDataSet(std::string name = "cdClient");
    ~TvgClientDataSet() override;

    void SetRemoteServer(TAppServerSource source) { appServer_ = std::move(source); }

    const std::string& ProviderName() const { return providerName_; }
    void SetProviderName(std::string name);
    // The fields the open provider finds its rows by, as its field definitions mark them, in
    // field order; none when it has no key.
    const std::vector<std::string>& KeyFieldNames() const { return keyFields_; }
    // The columns as the provider's field definitions give them, with its key as the primary key:
    // what a script's CREATE TABLE knows of a provider.
    TTableSchema FieldSchema() const;

    // Field names separated by ";": the rows in ascending order of the first, ties broken by the
    // next; an empty text returns to the order of delivery. On a closed dataset only kept.
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);

    // All records come in one request.
    int PacketRecords() const { return -1; }

    // Write-through mode. Setting it, either way, on an open dataset ends a pending edit and
    // undoes every change not yet applied.
    bool AutoPost() const { return autoPost_; }
    void SetAutoPost(bool value);

    // Sends the change log; returns the number of changes the server refused. `maxErrors` -1 sets
    // no limit. Refused changes are reported one by one through OnReconcileError and settled by
    // the action it leaves.
    // Every apply is named. When its answer is lost (the call ran out of time, the connection
    // dropped), the changes stay in the log and the next ApplyUpdates sends exactly the same
    // changes under the same name first, so that a server that took them answers with that
    // outcome instead of applying them twice; changes made meanwhile go after it.
    int ApplyUpdates(int maxErrors);
    // The name of an apply whose answer was lost, until it is settled; else empty.
    std::string UnsettledApplyId() const;
    // Undoes every change not yet applied.
    void CancelUpdates();
    // Changes waiting in the log.
    int ChangeCount() const;
    std::int64_t RecordCount() const { return static_cast<std::int64_t>(view_.size()); }

    void SetOnReconcileError(TReconcileErrorEvent handler) { onReconcileError_ = std::move(handler); }
    void SetAfterOpen(TDataSetEvent handler) { afterOpen_ = std::move(handler); }
    void SetAfterClose(TDataSetEvent handler) { afterClose_ = std::move(handler); }

    // Bytes the rows take, for the benchmarks.
    std::size_t MemoryBytes() const { return store_.MemoryBytes(); }

  protected:
    void DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    TMark DoMark() const override;
    bool DoGotoMark(const TBookmark& mark) override;
    bool GetFieldData(int index, TFieldData& data) const override;

    bool CanModifyData() const override { return !readOnly_; }
    void DoEdit() override;
    void DoInsert() override;
    void DoSetFieldData(int index, const TFieldValue& value) override;
    void DoPost() override;
    bool DoCancel() override;
    bool DoDelete() override;
    bool FieldChanged(int index) const override;
    std::string DoRefusedChange() const override;

  private:
    enum class TRowStatus : std::uint8_t { Unchanged, Modified, Inserted, Deleted, Dead };
    struct TUnsettledApply;
    class TStateWatch;
    // In a list of sent rows: a change the server took whose row has changed here since.
    static constexpr std::uint32_t kNoRow = 0xFFFFFFFFu;
    class TRecordsReader;

    TAppServer& Server();
    std::vector<TFieldType> FieldTypes() const;
    // Rebuilds the shown order from the delivery order (dropping deleted rows) and the index
    // fields; the cursor stays on `row` when it is still shown.
    void RebuildView(std::int64_t row);
    std::int64_t CurrentRow() const;
    void SortView();

    // The change log.
    void NoteChange(std::uint32_t row, TRowStatus status);
    void Merge(std::uint32_t row);
    void Undo(std::uint32_t row);
    void NoteRefusal(std::uint32_t row, const remote::v1::ErrorRow& error);
    std::vector<std::uint32_t> PendingRows() const;
    void AddChange(remote::v1::Delta& delta, std::uint32_t row, TRowStatus status,
                   const std::vector<TFieldValue>* newValues) const;
    remote::v1::Delta NewDelta() const;
    // Write-through: sends one change with MaxErrors 0 and raises the first refusal.
    void SendAtOnce(const remote::v1::Delta& delta);
    void Settle(const std::vector<std::uint32_t>& sent, const remote::v1::ApplyUpdatesReply& reply);
    // Named applies: a new one of `rows`, and sending the unsettled one (new or kept from a lost
    // answer) and settling the log by its answer. `refusedRows` receives the rows refused.
    void NameApply(const std::vector<std::uint32_t>& rows, int maxErrors);
    int SendNamedApply(std::vector<std::uint32_t>& refusedRows, bool& rolledBack);
    // Write-through: the name of this post's change; the same as the last try's when that try's
    // answer was lost and the change is the same.
    const std::string& NameWriteThrough(const remote::v1::Delta& delta);
    static EReconcileError ReconcileErrorOf(const remote::v1::ErrorRow& row);

    TAppServerSource appServer_;
    std::string providerName_;
    std::string indexFieldNames_;
    std::vector<int> indexFields_;
    bool autoPost_ = false;
    bool readOnly_ = false;
    std::vector<std::string> keyFields_;

    TColumnStore store_;
    std::vector<TRowStatus> status_;
    std::unordered_map<std::uint32_t, std::vector<TFieldValue>> originals_;  // as last fetched
    std::vector<std::uint32_t> changeOrder_;  // rows in the order they were first changed
    // The server's message and context for each row whose pending change it refused.
    std::unordered_map<std::uint32_t, std::string> refusals_;
    std::vector<std::uint32_t> delivery_;     // every row not dead, in the order of delivery
    std::vector<std::uint32_t> view_;         // the rows shown, in the current order
    std::int64_t cursor_ = -1;                // position in view_

    // The record being edited or inserted.
    std::vector<TFieldValue> buffer_;
    std::vector<bool> changed_;
    bool editing_ = false;
    bool inserting_ = false;
    std::int64_t beforeInsert_ = -1;  // the row current before an insert

    // The apply sent last, until its answer settles it.
    std::unique_ptr<TUnsettledApply> unsettled_;

    TReconcileErrorEvent onReconcileError_;
    TDataSetEvent afterOpen_;
    TDataSetEvent afterClose_;
    std::unique_ptr<TStateWatch> stateWatch_;
};

}  // namespace kestrow
