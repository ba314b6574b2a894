// A forward cursor over a PostgreSQL result streamed with COPY ... TO STDOUT: one row at a time
// on the client, whatever the size of the result.
#pragma once

#include <string>
#include <vector>

#include "sources/engine/postgres/pg_driver.h"

namespace kestrow {

class TPgCopyCursor : public TResultCursor {
  public:
    // `select` is a statement that returns rows; `columns` its described columns.
    TPgCopyCursor(TPgConnection& connection, std::string select, std::vector<TColumnInfo> columns);
    ~TPgCopyCursor() override;

    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool Next() override;
    bool Read(int column, TFieldData& data) override;

    // Lets go of the connection for another command; the stream starts again, past the rows
    // already read, on the next move (only for a statement that changes no data: one that does
    // is never run twice, and the move fails instead). The current row stays readable.
    void Interrupt();

  private:
    void Start();
    void SplitRow();

    TPgConnection& connection_;
    std::string select_;
    std::string copySql_;
    std::vector<TColumnInfo> columns_;
    bool streaming_ = false;
    bool inTransaction_ = false;  // the stream runs inside a transaction of the user's
    bool finished_ = false;
    std::int64_t rowsRead_ = 0;

    std::string row_;  // the current row as the server sent it
    bool split_ = false;
    std::vector<std::string_view> fields_;
    std::vector<std::string> decoded_;  // per column: COPY escapes undone
    std::vector<std::string> scratch_;  // per column: bytes decoded from the value's text
};

}  // namespace kestrow
