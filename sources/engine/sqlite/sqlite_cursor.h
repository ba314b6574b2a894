// A forward cursor over the rows of an SQLite statement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/engine/driver.h"
#include "sources/engine/sqlite/sqlite_driver.h"

namespace kestrow {

class TSqliteCursor : public TResultCursor {
  public:
    // Takes over a prepared statement whose parameters are bound; `sql` and `params` serve to
    // look ahead for the types of columns that have no declared type.
    TSqliteCursor(sqlite3* db, const std::string& sql, const TBoundValues& params,
                  std::unique_ptr<TSqliteStatement> statement);

    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool Next() override;
    std::int64_t Skip(std::int64_t count) override;
    bool Read(int column, TFieldData& data) override;

  private:
    void ResolveUntypedColumns(sqlite3* db, const std::string& sql, const TBoundValues& params);

    std::unique_ptr<TSqliteStatement> statement_;
    std::vector<TColumnInfo> columns_;
    // The first row was stepped to while the column types were worked out.
    bool firstRowPending_ = false;
    bool firstRowExists_ = false;
    // Per column: the stored number as text; then per column the error of a value the field
    // cannot hold.
    std::vector<std::string> exactScratch_;
};

}  // namespace kestrow
