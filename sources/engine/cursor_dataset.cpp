/*
 * Moves among the rows and reads them through a row navigator opened on the subclass's statement,
 * while edits go into a per-column buffer. Edit or Insert fills that buffer, and from then on
 * field reads come from it. SetFieldData changes it and marks the column changed. Post hands the
 * buffer to the subclass's WriteRecord and then finds the written row again. The dataset registers
 * with its database so that closing the database closes it.
 */
#include "cursor_dataset.h"

#include "generate/errors.h"
#include "generate/field_convert.h"
#include "sources/engine/spill_navigator.h"

namespace kestrow {

TCursorDataSet::TCursorDataSet(std::string name, TDatabase& database)
    : TDataSet(std::move(name)), database_(database) {
    database_.AddDataSet(this);
}

TCursorDataSet::~TCursorDataSet() {
    // Unregistered before closing, so the database holds no pointer to a dataset being destroyed;
    // errors from Close are swallowed because a destructor must not throw.
    database_.RemoveDataSet(this);
    try {
        Close();
    } catch (...) {
    }
}

std::unique_ptr<TResultCursor> TCursorDataSet::OpenCounted(const std::string& sql,
                                                           const TBoundValues& params) {
    std::unique_ptr<TResultCursor> cursor = database_.Connection().OpenCursor(sql, params);
    // A statement without a result set gives no cursor; callers turn this into an error.
    if (!cursor) return nullptr;
    // Each row the wrapped cursor steps over adds to rowsStepped_.
    return std::make_unique<TCountingCursor>(std::move(cursor), rowsStepped_);
}

std::unique_ptr<TRowNavigator> TCursorDataSet::MakeNavigator(
    std::unique_ptr<TResultCursor> cursor) {
    // Only a statement that leaves the database as it was may run a second time.
    auto reopen = [this] {
        const std::string sql = SelectSql();
        if (!database_.Connection().IsReadOnly(sql)) {
            throw EDatabaseError(
                "The statement changes data, so it is not run again to go back to an earlier "
                "record");
        }
        std::unique_ptr<TResultCursor> again = OpenCounted(sql, SelectParams());
        if (!again) throw EDatabaseError("Error creating cursor handle");
        return again;
    };
    return std::make_unique<TSpillNavigator>(std::move(cursor), reopen);
}

void TCursorDataSet::DoOpen() {
    database_.Open();
    std::unique_ptr<TResultCursor> cursor = OpenCounted(SelectSql(), SelectParams());
    if (!cursor) throw EDatabaseError("Error creating cursor handle");
    navigator_ = MakeNavigator(std::move(cursor));
    columns_ = navigator_->Columns();
    // Hidden columns at the end get no field: with 5 result columns and 1 hidden, fields are made
    // for the first 4, while columns_ keeps all 5 for reading and the buffer.
    const int visible = static_cast<int>(columns_.size()) - HiddenColumns();
    for (int i = 0; i < visible; ++i) {
        const TColumnInfo& column = columns_[static_cast<std::size_t>(i)];
        AddField(column.name, column.type, column.size);
    }
    AfterFieldsMade();
}

void TCursorDataSet::DoClose() {
    navigator_.reset();
    columns_.clear();
    buffer_.clear();
    editing_ = inserting_ = false;
}

bool TCursorDataSet::DoFirst() {
    return navigator_->First();
}

bool TCursorDataSet::DoNext() {
    return navigator_->Next();
}

bool TCursorDataSet::DoPrior() {
    return navigator_->Prior();
}

bool TCursorDataSet::DoLast() {
    return navigator_->Last();
}

bool TCursorDataSet::ReadStored(int column, TFieldData& data) const {
    if (IsEmpty()) return false;
    return navigator_->Read(column, data);
}

bool TCursorDataSet::GetFieldData(int index, TFieldData& data) const {
    if (editing_ || inserting_) {
        // While a record is being edited or inserted, fields come from the buffer, converted by
        // the column's type, not from the stored row.
        return DataFromValue(columns_[static_cast<std::size_t>(index)].type,
                             buffer_[static_cast<std::size_t>(index)], data);
    }
    return ReadStored(index, data);
}

TMark TCursorDataSet::DoMark() const {
    return TBookmark{navigator_->Mark()};
}

bool TCursorDataSet::DoGotoMark(const TBookmark& mark) {
    return navigator_->GotoMark(mark.data);
}

std::optional<TRecordPlace> TCursorDataSet::DoPlace() const {
    return navigator_->Place();
}

bool TCursorDataSet::DoMoveToPlace(double fraction) {
    return navigator_->MoveToPlace(fraction);
}

void TCursorDataSet::DoEdit() {
    // The buffer starts as a copy of the stored row, with NULL columns as empty values, so fields
    // that are not set keep their old values.
    buffer_.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        TFieldData data;
        buffer_.push_back(ReadStored(static_cast<int>(i), data)
                              ? ValueFromData(columns_[i].type, data)
                              : TFieldValue{});
    }
    changed_.assign(columns_.size(), false);
    editing_ = true;
}

void TCursorDataSet::DoInsert() {
    buffer_.assign(columns_.size(), TFieldValue{});
    changed_.assign(columns_.size(), false);
    // Remembered so that Cancel can tell whether a record is current once the insert is dropped.
    hadRecord_ = !IsEmpty();
    inserting_ = true;
}

void TCursorDataSet::DoSetFieldData(int index, const TFieldValue& value) {
    TFieldData check;
    DataFromValue(columns_[static_cast<std::size_t>(index)].type, value, check);
    buffer_[static_cast<std::size_t>(index)] = value;
    changed_[static_cast<std::size_t>(index)] = true;
}

void TCursorDataSet::DoPost() {
    // The mark lets the navigator find the written row at its new place in the order; when the row
    // is not found, the first record is shown.
    const std::string mark = WriteRecord(inserting_);
    editing_ = inserting_ = false;
    buffer_.clear();
    // Show the written record where the order puts it now.
    if (!navigator_->Refind(mark)) navigator_->First();
}

bool TCursorDataSet::DoCancel() {
    // Cancelling an edit always leaves a current record; cancelling an insert leaves one only if a
    // record was current when the insert began.
    const bool hasRecord = !inserting_ || hadRecord_;
    editing_ = inserting_ = false;
    buffer_.clear();
    return hasRecord;
}

bool TCursorDataSet::DoDelete() {
    // The subclass deletes the row in the database before the navigator drops it from the rows it
    // keeps.
    DeleteRecord();
    return navigator_->RemoveCurrent();
}

bool TCursorDataSet::FieldChanged(int index) const {
    return (editing_ || inserting_) && changed_[static_cast<std::size_t>(index)];
}

}  // namespace kestrow
