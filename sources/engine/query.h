// The result of a free SELECT statement: read-only.
#pragma once

#include "sources/engine/cursor_dataset.h"

namespace kestrow {

class TQuery : public TCursorDataSet {
  public:
    TQuery(std::string name, TDatabase& database) : TCursorDataSet(std::move(name), database) {}

    // The statement as lines; opening joins them with line breaks.
    const std::vector<std::string>& SQL() const { return sql_; }
    void SetSQL(std::vector<std::string> lines);
    // The statement from one text, split at its line breaks.
    void SetSQLText(const std::string& text);

  protected:
    std::string SelectSql() override;
    void DoOpen() override;

  private:
    std::vector<std::string> sql_;
    std::string prepared_;
};

}  // namespace kestrow
