/*
 * Implements the client dataset's opening, ordering, cursor and edit buffer over a column store
 * filled from the application server. DoOpen streams records through TRecordsReader into store_,
 * marks every row Unchanged and builds delivery_, the rows in arrival order. view_ is delivery_
 * without Deleted rows, stable-sorted by the index fields. The cursor is a position in view_:
 * CurrentRow maps it to a store row, and bookmarks hold that store row number. Edits collect in
 * buffer_ and changed_ until DoPost writes them, and DoClose drops all of this state.
 */
#include "sources/remote/client_dataset.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "generate/errors.h"
#include "generate/field_convert.h"
#include "kestrow_remote.pb.h"
#include "sources/remote/records_fields.h"
#include "sources/remote/unsettled_apply.h"

namespace kestrow {

// Runs AfterOpen and AfterClose when the dataset's state crosses between closed and open.
class TvgClientDataSet::TStateWatch : public TDataSetObserver {
  public:
    explicit TStateWatch(TvgClientDataSet& owner) : owner_(owner) {}
    // Only a change of Active counts, so other state changes, such as entering edit mode, fire no
    // event.
    void DataSetStateChanged(TDataSet& dataSet) override {
        const bool active = dataSet.Active();
        if (active == wasActive_) return;
        wasActive_ = active;
        const TDataSetEvent& event = active ? owner_.afterOpen_ : owner_.afterClose_;
        if (event) event(dataSet);
    }

  private:
    TvgClientDataSet& owner_;
    bool wasActive_ = false;
};

// Takes the records of AS_GetRecords into the dataset as they arrive.
class TvgClientDataSet::TRecordsReader : public TRecordsSink {
  public:
    explicit TRecordsReader(TvgClientDataSet& owner) : owner_(owner) {}
    // The definitions create the dataset's fields, note the key fields and prepare the store's
    // columns; a second header is refused so that fields are never added twice.
    void Header(const remote::v1::RecordsHeader& header) override {
        if (gotHeader_) throw EDatabaseError("The server sent the field definitions twice");
        gotHeader_ = true;
        std::vector<TFieldType> types;
        std::vector<std::string> names;
        for (const TRecordsField& def : RecordsFields(header)) {
            TField& field = owner_.AddField(def.name, def.type, def.size);
            field.SetRequired(def.required);
            field.SetReadOnly(def.readOnly);
            if (def.key) owner_.keyFields_.push_back(def.name);
            types.push_back(def.type);
            names.push_back(def.name);
        }
        owner_.readOnly_ = header.read_only();
        owner_.store_.Reset(types, names);
    }
    void Batch(remote::v1::RecordsBatch& batch) override {
        if (!gotHeader_) throw EDatabaseError("The server sent records before their fields");
        // Batches before the header are refused because the store has no columns yet.
        owner_.store_.AppendBatch(batch);
    }
    void End(std::uint64_t totalRows) override {
        if (!gotHeader_) throw EDatabaseError("The server sent no field definitions");
        // The total sent at the end must equal the rows received; e.g. 100 announced and 98 stored
        // throws.
        if (totalRows != owner_.store_.RowCount()) {
            throw EDatabaseError("The server announced " + std::to_string(totalRows) +
                                 " records and sent " + std::to_string(owner_.store_.RowCount()));
        }
    }

  private:
    TvgClientDataSet& owner_;
    bool gotHeader_ = false;
};

TvgClientDataSet::TvgClientDataSet(std::string name)
    : TDataSet(std::move(name)), stateWatch_(std::make_unique<TStateWatch>(*this)) {
    // The observer stays registered for the dataset's lifetime; the destructor removes it before
    // the stateWatch_ member is destroyed.
    AddObserver(stateWatch_.get());
}

TvgClientDataSet::~TvgClientDataSet() {
    RemoveObserver(stateWatch_.get());
}

TAppServer& TvgClientDataSet::Server() {
    // appServer_ is a callable that yields the server; without one, every server operation fails
    // with this message.
    if (!appServer_) Error("Missing data provider or data packet");
    return appServer_();
}

void TvgClientDataSet::SetProviderName(std::string name) {
    if (Active()) Error("Cannot perform this operation on an open dataset");
    providerName_ = std::move(name);
}

std::vector<TFieldType> TvgClientDataSet::FieldTypes() const {
    std::vector<TFieldType> types;
    for (int i = 0; i < FieldCount(); ++i) types.push_back(Fields(i).DataType());
    return types;
}

// Opening and closing --------------------------------------------------------------------------

void TvgClientDataSet::DoOpen() {
    if (providerName_.empty()) Error("Missing data provider or data packet");
    TRecordsReader reader(*this);
    // PacketRecords() is passed to the server as it is.
    Server().AS_GetRecords(providerName_, PacketRecords(), reader);
    const std::uint32_t rows = store_.RowCount();
    status_.assign(rows, TRowStatus::Unchanged);
    delivery_.resize(rows);
    // delivery_ starts as 0, 1, ..., rows-1, the order in which the server sent the rows.
    std::iota(delivery_.begin(), delivery_.end(), 0u);
    // Index field names can only be resolved here, once the header has created the fields.
    indexFields_ = IndexFieldsNamed(*this, indexFieldNames_);
    RebuildView(-1);
}

TTableSchema TvgClientDataSet::FieldSchema() const {
    return ProviderFieldSchema(*this, keyFields_);
}

void TvgClientDataSet::DoClose() {
    // Closing gives up any apply whose answer was lost.
    unsettled_.reset();
    store_ = TColumnStore();
    // Swapping with empty vectors also frees their memory.
    std::vector<TRowStatus>().swap(status_);
    originals_.clear();
    refusals_.clear();
    std::vector<std::uint32_t>().swap(changeOrder_);
    std::vector<std::uint32_t>().swap(delivery_);
    std::vector<std::uint32_t>().swap(view_);
    cursor_ = -1;
    buffer_.clear();
    editing_ = inserting_ = false;
    readOnly_ = false;
    keyFields_.clear();
}

// Order ------------------------------------------------------------------------------------------

void TvgClientDataSet::SetIndexFieldNames(const std::string& names) {
    if (!Active()) {
        // While closed the names are only stored; DoOpen resolves them.
        indexFieldNames_ = names;
        return;
    }
    CheckBrowseMode();
    indexFields_ = IndexFieldsNamed(*this, names);
    indexFieldNames_ = names;
    // The cursor follows the same store row to its new position.
    RebuildView(CurrentRow());
    Resync(cursor_ >= 0);
}

void TvgClientDataSet::SortView() {
    if (indexFields_.empty()) return;
    // stable_sort keeps rows with equal keys in delivery order.
    std::stable_sort(view_.begin(), view_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return TColumnStore::CompareRows(store_, a, store_, b, indexFields_) < 0;
    });
}

void TvgClientDataSet::RebuildView(std::int64_t row) {
    view_.clear();
    view_.reserve(delivery_.size());
    for (std::uint32_t r : delivery_) {
        // Deleted rows are hidden; Dead rows have already left delivery_.
        if (status_[r] != TRowStatus::Deleted) view_.push_back(r);
    }
    SortView();
    // When no row is asked for, or that row is not in the view, the cursor goes to the first row,
    // or to -1 for an empty view.
    cursor_ = view_.empty() ? -1 : 0;
    if (row >= 0) {
        const auto found = std::find(view_.begin(), view_.end(), static_cast<std::uint32_t>(row));
        if (found != view_.end()) cursor_ = found - view_.begin();
    }
}

std::int64_t TvgClientDataSet::CurrentRow() const {
    return cursor_ < 0 ? -1 : view_[static_cast<std::size_t>(cursor_)];
}

// The cursor -----------------------------------------------------------------------------------

bool TvgClientDataSet::DoFirst() {
    cursor_ = view_.empty() ? -1 : 0;
    return cursor_ >= 0;
}

bool TvgClientDataSet::DoLast() {
    // An empty view gives -1.
    cursor_ = static_cast<std::int64_t>(view_.size()) - 1;
    return cursor_ >= 0;
}

bool TvgClientDataSet::DoNext() {
    if (cursor_ + 1 >= static_cast<std::int64_t>(view_.size())) return false;
    ++cursor_;
    return true;
}

bool TvgClientDataSet::DoPrior() {
    if (cursor_ <= 0) return false;
    --cursor_;
    return true;
}

TMark TvgClientDataSet::DoMark() const {
    if (cursor_ < 0) return std::nullopt;
    const std::uint32_t row = view_[static_cast<std::size_t>(cursor_)];
    TBookmark mark;
    // The bookmark holds the bytes of the store row number, so it survives re-sorting and finds
    // the row while it is in the view.
    mark.data.assign(reinterpret_cast<const char*>(&row), sizeof row);
    return mark;
}

bool TvgClientDataSet::DoGotoMark(const TBookmark& mark) {
    std::uint32_t row = 0;
    // Data of any other size is not one of these bookmarks.
    if (mark.data.size() != sizeof row) return false;
    std::memcpy(&row, mark.data.data(), sizeof row);
    // The current row is the usual target (a generation run returning to where it started).
    if (CurrentRow() == row) return true;
    const auto found = std::find(view_.begin(), view_.end(), row);
    if (found == view_.end()) return false;
    cursor_ = found - view_.begin();
    return true;
}

bool TvgClientDataSet::GetFieldData(int index, TFieldData& data) const {
    // While editing or inserting, fields are read from the buffer, not from the store.
    if (editing_ || inserting_) {
        return DataFromValue(Fields(index).DataType(), buffer_[static_cast<std::size_t>(index)],
                             data);
    }
    if (cursor_ < 0) return false;
    return store_.Read(view_[static_cast<std::size_t>(cursor_)], index, data);
}

// Editing ----------------------------------------------------------------------------------------

void TvgClientDataSet::DoEdit() {
    buffer_ = store_.RowValues(static_cast<std::uint32_t>(CurrentRow()));
    changed_.assign(buffer_.size(), false);
    editing_ = true;
}

void TvgClientDataSet::DoInsert() {
    buffer_.assign(static_cast<std::size_t>(FieldCount()), TFieldValue{});
    changed_.assign(buffer_.size(), false);
    beforeInsert_ = CurrentRow();
    inserting_ = true;
}

void TvgClientDataSet::DoSetFieldData(int index, const TFieldValue& value) {
    TFieldData check;
    DataFromValue(Fields(index).DataType(), value, check);
    buffer_[static_cast<std::size_t>(index)] = value;
    changed_[static_cast<std::size_t>(index)] = true;
}

bool TvgClientDataSet::DoCancel() {
    // Cancelling an insert returns the cursor to the row that was current when the insert began.
    if (inserting_) RebuildView(beforeInsert_);
    editing_ = inserting_ = false;
    buffer_.clear();
    return cursor_ >= 0;
}

bool TvgClientDataSet::FieldChanged(int index) const {
    return (editing_ || inserting_) && changed_[static_cast<std::size_t>(index)];
}

std::string TvgClientDataSet::DoRefusedChange() const {
    const std::int64_t row = CurrentRow();
    // No refusal is shown while a row is being inserted or when there is no current row.
    if (inserting_ || row < 0) return {};
    const auto found = refusals_.find(static_cast<std::uint32_t>(row));
    return found != refusals_.end() ? found->second : std::string();
}

}  // namespace kestrow
