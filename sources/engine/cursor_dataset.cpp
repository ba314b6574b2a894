#include "cursor_dataset.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "generate/errors.h"
#include "generate/field_convert.h"

namespace kestrow {

void AppendKeyText(std::string& key, TFieldType type, bool hasValue, const TFieldData& data) {
    char text[64];
    std::string_view part;
    if (!hasValue) {
        part = "N";
    } else {
        switch (ValueKindOf(type)) {
            case TValueKind::Integer:
                part = std::string_view(text,
                                        std::to_chars(text, text + sizeof text, data.integer).ptr);
                break;
            case TValueKind::Real:
                part =
                    std::string_view(text, std::to_chars(text, text + sizeof text, data.real).ptr);
                break;
            case TValueKind::DateTime: {
                const std::int64_t packed =
                    std::int64_t{data.dateTime.days} * 86'400'000 + data.dateTime.msecs;
                part = std::string_view(text, std::to_chars(text, text + sizeof text, packed).ptr);
                break;
            }
            case TValueKind::Bytes:
                part = data.bytes;
                break;
        }
    }
    key.append(std::to_string(part.size()));
    key.push_back(':');
    key.append(part);
}

TCursorDataSet::TCursorDataSet(std::string name, TDatabase& database)
    : TDataSet(std::move(name)), database_(database) {
    database_.AddDataSet(this);
}

TCursorDataSet::~TCursorDataSet() {
    database_.RemoveDataSet(this);
    try {
        Close();
    } catch (...) {
    }
}

void TCursorDataSet::Reopen() const {
    auto* self = const_cast<TCursorDataSet*>(this);
    if (ran_) {
        // Only a statement that leaves the database as it was may run again.
        if (!readsOnlyKnown_) {
            readsOnly_ = self->SelectReadsOnly();
            readsOnlyKnown_ = true;
        }
        if (!readsOnly_) {
            Error("The statement changes data, so it is not run again to go back to an earlier "
                  "record");
        }
    }
    cursor_ = database_.Connection().OpenCursor(self->SelectSql(), self->SelectParams());
    ran_ = true;
    if (!cursor_) throw EDatabaseError("Error creating cursor handle");
    cursorRow_ = -1;
}

bool TCursorDataSet::SeekRecord(std::int64_t recNo) const {
    if (recNo < 0) return false;
    if (cursorRow_ == recNo) {
        recNo_ = recNo;
        return true;
    }
    if (cursorRow_ == -2 || cursorRow_ > recNo) Reopen();
    const std::int64_t before = recNo - cursorRow_ - 1;
    if (cursor_->Skip(before) != before || !cursor_->Next()) {
        cursorRow_ = -2;
        return false;
    }
    cursorRow_ = recNo;
    recNo_ = recNo;
    return true;
}

void TCursorDataSet::DoOpen() {
    database_.Open();
    Reopen();
    columns_ = cursor_->Columns();
    const int visible = static_cast<int>(columns_.size()) - HiddenColumns();
    for (int i = 0; i < visible; ++i) {
        const TColumnInfo& column = columns_[static_cast<std::size_t>(i)];
        AddField(column.name, column.type, column.size);
    }
    recNo_ = -1;
    AfterFieldsMade();
}

void TCursorDataSet::DoClose() {
    cursor_.reset();
    ran_ = readsOnlyKnown_ = false;
    columns_.clear();
    recNo_ = cursorRow_ = -1;
    buffer_.clear();
    editing_ = inserting_ = false;
}

bool TCursorDataSet::DoFirst() {
    if (cursorRow_ == 0) {  // already there
        recNo_ = 0;
        return true;
    }
    if (cursorRow_ != -1) Reopen();
    if (!cursor_->Next()) {
        cursorRow_ = -2;
        recNo_ = -1;
        return false;
    }
    cursorRow_ = recNo_ = 0;
    return true;
}

bool TCursorDataSet::DoNext() {
    if (cursorRow_ != recNo_ && !SeekRecord(recNo_)) return false;
    if (!cursor_->Next()) {
        // The current record stays; its row is read again when asked for.
        cursorRow_ = -2;
        return false;
    }
    cursorRow_ = ++recNo_;
    return true;
}

bool TCursorDataSet::DoPrior() {
    if (recNo_ <= 0) return false;
    return SeekRecord(recNo_ - 1);
}

bool TCursorDataSet::DoLast() {
    std::int64_t count = 0;
    if (cursorRow_ >= 0) {
        count = cursorRow_ + 1 + cursor_->Skip(std::numeric_limits<std::int64_t>::max());
    } else {
        if (cursorRow_ == -2) Reopen();
        count = cursor_->Skip(std::numeric_limits<std::int64_t>::max());
    }
    cursorRow_ = -2;
    if (count == 0) {
        recNo_ = -1;
        return false;
    }
    return SeekRecord(count - 1);
}

bool TCursorDataSet::ReadStored(int column, TFieldData& data) const {
    if (recNo_ < 0) return false;
    if (cursorRow_ != recNo_ && !SeekRecord(recNo_)) return false;
    return cursor_->Read(column, data);
}

bool TCursorDataSet::GetFieldData(int index, TFieldData& data) const {
    if (editing_ || inserting_) {
        return DataFromValue(columns_[static_cast<std::size_t>(index)].type,
                             buffer_[static_cast<std::size_t>(index)], data);
    }
    return ReadStored(index, data);
}

TMark TCursorDataSet::DoMark() const {
    if (recNo_ < 0) return std::nullopt;
    TBookmark mark;
    mark.data.assign(reinterpret_cast<const char*>(&recNo_), sizeof recNo_);
    mark.data += const_cast<TCursorDataSet*>(this)->KeyOfCurrent();
    return mark;
}

bool TCursorDataSet::DoGotoMark(const TBookmark& mark) {
    std::int64_t recNo = 0;
    if (mark.data.size() < sizeof recNo) return false;
    std::memcpy(&recNo, mark.data.data(), sizeof recNo);
    const std::string key = mark.data.substr(sizeof recNo);
    const std::int64_t previous = recNo_;
    if (SeekRecord(recNo) && KeyOfCurrent() == key) return true;
    // Rows came or went before it: look for its key.
    if (!key.empty() && FindKey(key)) return true;
    if (previous >= 0) SeekRecord(previous);
    return false;
}

bool TCursorDataSet::FindKey(const std::string& key) {
    for (std::int64_t recNo = 0; SeekRecord(recNo); ++recNo) {
        if (KeyOfCurrent() == key) return true;
    }
    return false;
}

void TCursorDataSet::DoEdit() {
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
    beforeInsert_ = recNo_;
    inserting_ = true;
}

void TCursorDataSet::DoSetFieldData(int index, const TFieldValue& value) {
    TFieldData check;
    DataFromValue(columns_[static_cast<std::size_t>(index)].type, value, check);
    buffer_[static_cast<std::size_t>(index)] = value;
    changed_[static_cast<std::size_t>(index)] = true;
}

void TCursorDataSet::DoPost() {
    const std::string key = WriteRecord(inserting_);
    editing_ = inserting_ = false;
    buffer_.clear();
    cursorRow_ = -2;  // the rows read so far are from before the change
    // Show the written record where the order puts it now.
    if (!FindKey(key) && !SeekRecord(0)) recNo_ = -1;
}

bool TCursorDataSet::DoCancel() {
    if (inserting_) recNo_ = beforeInsert_;
    editing_ = inserting_ = false;
    buffer_.clear();
    return recNo_ >= 0;
}

bool TCursorDataSet::DoDelete() {
    DeleteRecord();
    const std::int64_t recNo = recNo_;
    cursorRow_ = -2;
    if (SeekRecord(recNo)) return true;
    if (recNo > 0 && SeekRecord(recNo - 1)) return true;
    recNo_ = -1;
    return false;
}

bool TCursorDataSet::FieldChanged(int index) const {
    return (editing_ || inserting_) && changed_[static_cast<std::size_t>(index)];
}

}  // namespace kestrow
