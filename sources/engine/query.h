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

    // Whether running the statement leaves the database as it was, as the engine judges it
    // without running it (for a reader that must not change anything). Opens the connection
    // when needed; fails as opening would for a statement that cannot be run (no text, a NUL
    // byte, a parameter without value).
    bool StatementReadsOnly();

  protected:
    std::string SelectSql() override;
    void DoOpen() override;

  private:
    // The statement as it is sent: checked, its "::" made ":".
    std::string PreparedText();

    std::vector<std::string> sql_;
    std::string prepared_;
};

}  // namespace kestrow
