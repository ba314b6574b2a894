// A table of the database connection, optionally in the order of some of its fields, editable when
// its rows can be found again by a key.
#pragma once

#include "sources/engine/cursor_dataset.h"

namespace kestrow {

class TTable : public TCursorDataSet {
  public:
    TTable(std::string name, TDatabase& database) : TCursorDataSet(std::move(name), database) {}

    const std::string& TableName() const { return tableName_; }
    // Only while the table is closed.
    void SetTableName(std::string tableName);

    // Field names separated by ";", ascending order on them; empty for the default order. On an
    // engine that orders only along an index, the list must be the fields of an ascending
    // field index or the leading part of them; otherwise "No index for fields '%s'" and the
    // order stays. On an open table an edited record is posted first and the records are read
    // again in the new order, the current one staying current.
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& fieldNames);

    // Why changes are refused, or empty when the table can be edited.
    const std::string& ReadOnlyReason() const { return readOnlyReason_; }

  protected:
    std::string SelectSql() override;
    int HiddenColumns() const override { return key_.rowId ? 1 : 0; }
    void AfterFieldsMade() override;
    std::string KeyOfCurrent() override;
    std::string WriteRecord(bool inserting) override;
    void DeleteRecord() override;
    bool CanModifyData() const override;
    void DoOpen() override;

  private:
    void CheckIndex(const std::string& fieldNames);
    // Column numbers of the key fields in the result.
    std::vector<int> KeyColumns() const;
    std::string WhereKey(TBoundValues& params);
    std::string KeyOfValues(const std::vector<TFieldValue>& values, std::int64_t rowId);

    std::string tableName_;
    std::string indexFieldNames_;
    TTableKey key_;
    std::string readOnlyReason_;
    std::vector<std::string> requiredFields_;
};

}  // namespace kestrow
