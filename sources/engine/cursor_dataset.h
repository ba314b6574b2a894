// A dataset over the result of a statement of the database connection. How it moves among the rows
// is up to its navigator: along a key order with seeks for tables, through a spill file of the rows
// read so far for other results. Either way memory stays bounded and no move reads the result
// again from its start. A statement runs once for a result without key.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generate/dataset.h"
#include "sources/engine/database.h"
#include "sources/engine/row_navigator.h"

namespace kestrow {

class TCursorDataSet : public TDataSet {
  public:
    TCursorDataSet(std::string name, TDatabase& database);
    ~TCursorDataSet() override;

    TDatabase& Database() const { return database_; }
    // Rows the engine stepped over for this dataset (read or passed), for watching what moves cost.
    std::int64_t RowsStepped() const { return rowsStepped_; }

  protected:
    // The statement whose rows the dataset shows, and its parameter values.
    virtual std::string SelectSql() = 0;
    virtual TBoundValues SelectParams() { return {}; }
    // Columns at the end of the result that are kept for the dataset's own use (a row id).
    virtual int HiddenColumns() const { return 0; }
    // Called after the fields were made, before the first record is shown.
    virtual void AfterFieldsMade() {}
    // The way of moving among the rows of `cursor`, opened on SelectSql and not moved yet. By
    // default the rows read so far are kept in a spill file.
    virtual std::unique_ptr<TRowNavigator> MakeNavigator(std::unique_ptr<TResultCursor> cursor);
    // Writes the edited record back; `inserting` for a new one. Returns the navigator's mark of the
    // written row, to find it again.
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
    std::optional<TRecordPlace> DoPlace() const override;
    bool DoMoveToPlace(double fraction) override;
    bool GetFieldData(int index, TFieldData& data) const override;

    void DoEdit() override;
    void DoInsert() override;
    void DoSetFieldData(int index, const TFieldValue& value) override;
    void DoPost() override;
    bool DoCancel() override;
    bool DoDelete() override;
    bool FieldChanged(int index) const override;

    // A cursor on `sql` whose rows count into RowsStepped.
    std::unique_ptr<TResultCursor> OpenCounted(const std::string& sql, const TBoundValues& params);
    // For subclasses writing records back.
    const std::vector<TColumnInfo>& Columns() const { return columns_; }
    // Reads a column of the stored current row, also while it is being edited.
    bool ReadStored(int column, TFieldData& data) const;
    const std::vector<TFieldValue>& Buffer() const { return buffer_; }
    bool Changed(int index) const { return changed_[static_cast<std::size_t>(index)]; }

  private:
    TDatabase& database_;
    std::vector<TColumnInfo> columns_;
    // Moving reads rows, also when only fields are read, hence mutable.
    std::unique_ptr<TRowNavigator> navigator_;
    std::int64_t rowsStepped_ = 0;

    std::vector<TFieldValue> buffer_;
    std::vector<bool> changed_;
    bool editing_ = false;
    bool inserting_ = false;
    bool hadRecord_ = false;  // a record was current when the insert began
};

}  // namespace kestrow
