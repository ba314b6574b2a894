// A table's rows read in the order of some of its fields as the program itself orders their
// values (see TConnection::ValueOrderItem), rows equal on them in the table's natural order (its
// row id or primary key, the order a table is read in without an order of its own). The engine
// does the ordering. Read only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sources/engine/cursor_dataset.h"

namespace kestrow {

class TValueOrderedTable : public TCursorDataSet {
  public:
    using TOrderField = std::pair<std::string, TFieldType>;  // a field's name and type

    TValueOrderedTable(std::string name, TDatabase& database)
        : TCursorDataSet(std::move(name), database) {}

    // Only while closed. False, and nothing set, when the engine cannot order one of the fields
    // so, or the table has no natural order to keep equal rows in. Connects when needed.
    bool SetOrder(const std::string& table, const std::vector<TOrderField>& fields);

  protected:
    std::string SelectSql() override { return sql_; }
    void DoOpen() override;

  private:
    std::string sql_;
};

}  // namespace kestrow
