// Forward cursors over MariaDB results, streamed from the server (unbuffered): one row at a time
// on the client, whatever the size of the result.
//
// Statements run as prepared statements, whose binary protocol carries FLOAT and DOUBLE values
// bit for bit (their text forms are rounded); a statement the server cannot prepare runs as text.
#pragma once

#include <mysql.h>

#include <memory>
#include <string>
#include <vector>

#include "sources/engine/mariadb/mariadb_driver.h"
#include "sources/engine/mariadb/mariadb_params.h"

namespace kestrow {

class TMariaDbStreamingCursor : public TResultCursor {
  public:
    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool Next() override;

    // Lets go of the connection for another command: the rest of the result is read and
    // dropped. The stream starts again, past the rows already read, on the next move (only for a
    // statement that changes no data). The current row stays readable.
    void Interrupt();

  protected:
    TMariaDbStreamingCursor(TMariaDbConnection& connection, std::string sql)
        : connection_(connection), sql_(std::move(sql)) {}
    // Runs the statement and starts the stream.
    void Start();
    // The statement runs and its rows are about to come.
    void Started();
    void SetColumns(const MYSQL_FIELD* fields, unsigned count);
    const MYSQL_FIELD& Field(int column) const { return fields_[static_cast<std::size_t>(column)]; }

    virtual void DoStart() = 0;
    // The next row into the cursor's buffers; false at the end.
    virtual bool DoFetch() = 0;
    // Keeps the current row's values readable while the rest of the result is dropped.
    virtual void DoKeepRow() = 0;
    virtual void DoStop() = 0;

    TMariaDbConnection& connection_;
    std::string sql_;
    std::vector<TColumnInfo> columns_;
    std::vector<MYSQL_FIELD> fields_;
    std::vector<std::string> scratch_;

  private:
    bool streaming_ = false;
    bool finished_ = false;
    std::int64_t rowsRead_ = 0;
};

// A prepared statement's rows, in the binary protocol.
class TMariaDbStmtCursor : public TMariaDbStreamingCursor {
  public:
    // Takes a prepared statement that has run with `params` (bound to it) and returns rows.
    TMariaDbStmtCursor(TMariaDbConnection& connection, MYSQL_STMT* stmt, std::string sql,
                       std::unique_ptr<TMariaDbParams> params);
    ~TMariaDbStmtCursor() override;

    bool Read(int column, TFieldData& data) override;

  protected:
    void DoStart() override;
    bool DoFetch() override;
    void DoKeepRow() override {}
    void DoStop() override;

  private:
    struct TColumn {
        long long integer = 0;
        double real = 0;
        float real32 = 0;
        MYSQL_TIME time{};
        std::string bytes;
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
        std::string text;  // a date's or time's text
    };
    void Bind();

    MYSQL_STMT* stmt_;
    std::unique_ptr<TMariaDbParams> params_;
    MYSQL_RES* metadata_ = nullptr;
    std::vector<TColumn> values_;
    std::vector<MYSQL_BIND> binds_;
};

// A text statement's rows (for what the server cannot prepare).
class TMariaDbTextCursor : public TMariaDbStreamingCursor {
  public:
    // Runs `sql`, whose result the connection is about to deliver after `mysql_real_query`.
    TMariaDbTextCursor(TMariaDbConnection& connection, std::string sql, MYSQL_RES* result);
    ~TMariaDbTextCursor() override;

    bool Read(int column, TFieldData& data) override;

  protected:
    void DoStart() override;
    bool DoFetch() override;
    void DoKeepRow() override;
    void DoStop() override;

  private:
    MYSQL_RES* result_;
    std::vector<std::string_view> row_;
    std::vector<bool> null_;
    std::vector<std::string> kept_;
};

}  // namespace kestrow
