// A dataset over the result of a statement of the database connection. Only the current row is
// held: walking forward steps the engine's cursor, and any other move (back, to a bookmark, past
// an end and back) opens the statement again and steps over the rows before the target without
// reading them. Memory stays flat whatever the size of the result. A statement that changes data
// is never run a second time: a move that would need that fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generate/dataset.h"
#include "sources/engine/database.h"

namespace kestrow {

class TCursorDataSet : public TDataSet {
  public:
    TCursorDataSet(std::string name, TDatabase& database);
    ~TCursorDataSet() override;

    TDatabase& Database() const { return database_; }
    // Number of the current record from 0; -1 when there is none.
    std::int64_t RecNo() const { return Active() && !IsEmpty() ? recNo_ : -1; }

  protected:
    // The statement whose rows the dataset shows, and its parameter values.
    virtual std::string SelectSql() = 0;
    virtual TBoundValues SelectParams() { return {}; }
    // Whether running the statement leaves the database as it was; asked before it runs again.
    virtual bool SelectReadsOnly() { return true; }
    // Columns at the end of the result that are kept for the dataset's own use (a row id).
    virtual int HiddenColumns() const { return 0; }
    // Called after the fields were made, before the first record is shown.
    virtual void AfterFieldsMade() {}
    // Extra identification of the current record stored in its bookmark (a key).
    virtual std::string KeyOfCurrent() { return {}; }
    // Writes the edited record back; `inserting` for a new one. Returns the key of the written
    // record (as KeyOfCurrent would give it), to find it again.
    virtual std::string WriteRecord(bool inserting) {
        (void)inserting;
        return {};
    }
    virtual void DeleteRecord() {}

    void DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    TMark DoMark() const override;
    bool DoGotoMark(const TBookmark& mark) override;
    bool GetFieldData(int index, TFieldData& data) const override;

    void DoEdit() override;
    void DoInsert() override;
    void DoSetFieldData(int index, const TFieldValue& value) override;
    void DoPost() override;
    bool DoCancel() override;
    bool DoDelete() override;
    bool FieldChanged(int index) const override;

    // For subclasses writing records back.
    const std::vector<TColumnInfo>& Columns() const { return columns_; }
    // Reads a column of the stored current row, also while it is being edited.
    bool ReadStored(int column, TFieldData& data) const;
    const std::vector<TFieldValue>& Buffer() const { return buffer_; }
    bool Changed(int index) const { return changed_[static_cast<std::size_t>(index)]; }
    // Makes record `recNo` current; false (no record current) when the result is shorter.
    bool SeekRecord(std::int64_t recNo) const;
    // Makes current the first record whose key is `key`; false when there is none.
    bool FindKey(const std::string& key);

  private:
    void Reopen() const;

    TDatabase& database_;
    std::vector<TColumnInfo> columns_;
    // The cursor moves when fields are read after the result ran out, hence mutable.
    mutable std::unique_ptr<TResultCursor> cursor_;
    mutable std::int64_t recNo_ = -1;
    mutable std::int64_t cursorRow_ = -1;  // the row the engine's cursor is on; -2 past the end
    mutable bool ran_ = false;             // the statement ran since the dataset opened
    mutable bool readsOnlyKnown_ = false;
    mutable bool readsOnly_ = true;

    std::vector<TFieldValue> buffer_;
    std::vector<bool> changed_;
    bool editing_ = false;
    bool inserting_ = false;
    std::int64_t beforeInsert_ = -1;
};

// A text that identifies a value, for comparing keys.
void AppendKeyText(std::string& key, TFieldType type, bool hasValue, const TFieldData& data);

}  // namespace kestrow
