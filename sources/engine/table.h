// A table of the database connection, optionally in the order of some of its fields, editable when
// its rows can be found again by a key.
#pragma once

#include <functional>

#include "sources/engine/cursor_dataset.h"
#include "sources/engine/keyset_navigator.h"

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
    int HiddenColumns() const override { return order_.rowId ? 1 : 0; }
    void AfterFieldsMade() override;
    std::unique_ptr<TRowNavigator> MakeNavigator(std::unique_ptr<TResultCursor> cursor) override;
    std::string WriteRecord(bool inserting) override;
    void DeleteRecord() override;
    bool CanModifyData() const override;
    void DoOpen() override;

  private:
    // The fields of the index that orders along `fieldNames`; fails when there is none.
    std::vector<std::string> CheckIndex(const std::string& fieldNames);
    // Column numbers of the key fields in the result.
    std::vector<int> KeyColumns() const;
    // The condition that finds the current row by its key as read, as the edit leaves it, or
    // as the insert just made it (on an engine whose INSERT returns nothing).
    std::string WhereKey(TBoundValues& params);
    std::string WhereEditedKey(TBoundValues& params);
    std::string WhereInsertedKey(TBoundValues& params);
    // Each key column equal to what `valueOf` gives for it (SQL text).
    std::string KeyCondition(const std::function<std::string(int column)>& valueOf);
    // The value of a column as the current row was read.
    TFieldValue StoredValue(int column);
    // Adds the value of a column to the parameters; returns its placeholder.
    std::string Bind(TBoundValues& params, int column, TFieldValue value) const;
    // The mark of the row the condition finds.
    std::string FindAgain(const std::string& where, const TBoundValues& params);
    // The order's columns, as a select list.
    std::string OrderList() const;
    // The mark of the row the statement changes, from the order values it returns.
    std::string RunReturning(const std::string& sql, const TBoundValues& params);

    std::string tableName_;
    std::string indexFieldNames_;
    TTableKey key_;    // what changes are written back by
    TTableKey order_;  // what makes the order unique, after the index fields
    std::vector<std::string> orderFields_;  // the index fields, then what of order_ they lack
    TKeysetNavigator* keyset_ = nullptr;
    std::string readOnlyReason_;
    std::vector<std::string> requiredFields_;  // NOT NULL
    std::vector<std::string> defaultedFields_;
};

}  // namespace kestrow
