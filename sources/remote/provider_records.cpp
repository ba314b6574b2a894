/*
 * Reads a provider's records forward only. DoOpen starts a bounded queue that a producer fills
 * from the server and builds the fields from the delivered header. It then either reads batches
 * straight from the queue, in delivery order or an order the server confirmed, or pours every
 * batch into TSortedRows and reads from that. DoNext advances within the current batch or takes
 * the next, and DoClose keeps the test counters before releasing everything.
 */
#include "sources/remote/provider_records.h"

#include <string>

#include "kestrow_remote.pb.h"
#include "sources/remote/records_fields.h"
#include "sources/remote/records_queue.h"
#include "sources/remote/sorted_rows.h"

namespace kestrow {

TProviderRecords::TProviderRecords(std::string name, TAppServerSource server, std::string provider,
                                   std::string indexFieldNames, std::size_t sortMemoryBytes)
    : TDataSet(std::move(name)),
      server_(std::move(server)),
      provider_(std::move(provider)),
      indexFieldNames_(std::move(indexFieldNames)),
      sortMemoryBytes_(sortMemoryBytes) {}

TProviderRecords::~TProviderRecords() {
    DoClose();
}

void TProviderRecords::DoOpen() {
    if (provider_.empty()) Error("Missing data provider or data packet");
    // The server is asked for the order: where it can read the rows in it, none wait here.
    queue_ = std::make_unique<TRecordsQueue>(kWaitingBatches, [this](TRecordsSink& sink) {
        if (indexFieldNames_.empty()) {
            server_().AS_GetRecords(provider_, -1, sink);
        } else {
            server_().AS_GetRecordsInOrder(provider_, -1, indexFieldNames_, sink);
        }
    });
    for (const TRecordsField& def : RecordsFields(queue_->Header())) {
        TField& field = AddField(def.name, def.type, def.size);
        field.SetRequired(def.required);
        field.SetReadOnly(def.readOnly);
        if (def.key) keyFields_.push_back(def.name);
        types_.push_back(def.type);
        names_.push_back(def.name);
    }
    rows_.Reset(types_, names_);
    std::vector<int> keys = IndexFieldsNamed(*this, indexFieldNames_);
    // No usable key fields, or a header saying the rows come ordered, means no sorting here; the
    // keys are then kept only to check the delivered order.
    if (keys.empty() || queue_->Header().ordered()) {
        orderKeys_ = std::move(keys);
        last_.Reset(types_, names_);
        hasRecord_ = TakeBatch();
        return;
    }
    // Every batch is read before the first record, so the sort holds all rows, writing runs out
    // beyond sortMemoryBytes_.
    sorted_ = std::make_unique<TSortedRows>(types_, names_, std::move(keys), sortMemoryBytes_);
    remote::v1::RecordsBatch batch;
    while (queue_->Next(batch)) sorted_->Add(batch);
    mostWaiting_ = queue_->MostWaiting();
    spilledRuns_ = sorted_->SpilledRuns();
    hasRecord_ = sorted_->First();
}

void TProviderRecords::DoClose() {
    // The counters are copied before the objects go, so SpilledRuns and MostWaitingBatches still
    // answer after close.
    if (queue_) mostWaiting_ = queue_->MostWaiting();
    if (sorted_) spilledRuns_ = sorted_->SpilledRuns();
    queue_.reset();
    sorted_.reset();
    types_.clear();
    names_.clear();
    rows_ = TColumnStore();
    last_ = TColumnStore();
    orderKeys_.clear();
    moved_ = hasRecord_ = false;
}

bool TProviderRecords::TakeBatch() {
    remote::v1::RecordsBatch batch;
    while (queue_->Next(batch)) {
        // Empty batches are skipped, so a true result always leaves row_ on a row.
        if (batch.row_count() == 0) continue;
        if (!orderKeys_.empty() && rows_.RowCount() > 0) {
            std::string encoded;
            // The previous batch's last row is carried into last_ before rows_ is cleared, so the
            // order check also spans the boundary between batches.
            rows_.EncodeRow(rows_.RowCount() - 1, encoded);
            last_.ClearRows();
            last_.AppendEncodedRow(encoded);
        }
        rows_.ClearRows();
        rows_.AppendBatch(batch);
        row_ = 0;
        CheckOrder();
        return true;
    }
    return false;
}

void TProviderRecords::CheckOrder() const {
    if (orderKeys_.empty()) return;
    bool ordered = last_.RowCount() == 0 ||
                   TColumnStore::CompareRows(last_, 0, rows_, 0, orderKeys_) <= 0;
    for (std::uint32_t row = 1; ordered && row < rows_.RowCount(); ++row) {
        ordered = TColumnStore::CompareRows(rows_, row - 1, rows_, row, orderKeys_) <= 0;
    }
    if (!ordered) Error("The server sent the records out of the order it said they were in");
}

void TProviderRecords::OnlyForward() const {
    Error("Operation not allowed on a unidirectional dataset");
}

bool TProviderRecords::DoFirst() {
    // First is allowed only before DoNext has moved the cursor; then it merely reports whether a
    // record exists.
    if (moved_) OnlyForward();
    return hasRecord_;
}

bool TProviderRecords::DoLast() {
    OnlyForward();
}

bool TProviderRecords::DoPrior() {
    OnlyForward();
}

bool TProviderRecords::DoNext() {
    if (!hasRecord_) return false;
    moved_ = true;
    if (sorted_) {
        hasRecord_ = sorted_->Next();
    } else if (++row_ >= rows_.RowCount()) {
        hasRecord_ = TakeBatch();
    }
    return hasRecord_;
}

bool TProviderRecords::GetFieldData(int index, TFieldData& data) const {
    if (!hasRecord_) return false;
    if (sorted_) return sorted_->Store().Read(sorted_->Row(), index, data);
    return rows_.Read(row_, index, data);
}

std::size_t TProviderRecords::SpilledRuns() const {
    return sorted_ ? sorted_->SpilledRuns() : spilledRuns_;
}

std::size_t TProviderRecords::MostWaitingBatches() const {
    return queue_ ? queue_->MostWaiting() : mostWaiting_;
}

}  // namespace kestrow
