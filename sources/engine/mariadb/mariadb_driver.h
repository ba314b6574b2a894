// The MariaDB engine (and MySQL, which speaks the same protocol), through MariaDB Connector/C.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

class TMariaDbParams;
class TMariaDbStreamingCursor;

class TMariaDbConnection : public TConnection {
  public:
    // Takes over a connected handle and sets the session up (character set, time zone, sql_mode).
    explicit TMariaDbConnection(MYSQL* conn);
    ~TMariaDbConnection() override;
    TMariaDbConnection(const TMariaDbConnection&) = delete;
    TMariaDbConnection& operator=(const TMariaDbConnection&) = delete;

    bool IsSQLBased() const override { return true; }
    TShellSyntax ShellSyntax() const override {
        TShellSyntax syntax;
        syntax.backslashInQuotes = true;
        syntax.backquotes = true;
        syntax.hashComments = true;
        return syntax;
    }
    bool OrdersWithoutIndex() const override { return true; }
    bool NullsSortFirst() const override { return true; }
    // The optimizer does not seek along an index for a row-value comparison.
    bool SeeksByRowValues() const override { return false; }
    // INSERT and DELETE take RETURNING (MariaDB from 10.5), UPDATE does not.
    bool UpdateReturns() const override { return false; }
    std::string DefaultValuesClause() const override { return " () VALUES ()"; }
    bool InTransaction() const override;
    std::string QuoteIdentifier(const std::string& name) const override;
    MYSQL* Handle() const { return conn_; }
    // Runs one statement as text; any rows it returns are dropped. Returns the rows it changed.
    std::int64_t Query(const std::string& sql);
    [[noreturn]] void Fail() const;
    // Binds the values to a prepared statement and runs it.
    void Run(MYSQL_STMT* stmt, TMariaDbParams& params);

    // The one cursor that streams from the server; any other command first makes it let go of
    // the connection (it picks up again where it was when next moved).
    void SetStreaming(TMariaDbStreamingCursor* cursor) { streaming_ = cursor; }
    void StopStreaming();

  protected:
    std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                const TBoundValues& params) override;
    std::int64_t DoExecute(const std::string& sql, const TBoundValues& params) override;
    std::vector<std::string> DoListTables(bool systemTables) override;
    std::vector<TIndexInfo> DoIndexes(const std::string& table) override;
    TTableKey DoTableKey(const std::string& table) override;
    std::vector<std::string> DoDefaultedFields(const std::string& table) override;
    std::vector<std::string> DoRequiredFields(const std::string& table) override;
    // In its own file (*_table_schema.cpp).
    TTableSchema DoTableSchema(const std::string& table) override;
    std::string DoQuoteTableName(const std::string& name) override;
    std::unique_ptr<TStatementBatch> DoOpenBatch() override;
    bool DoIsReadOnly(const std::string& sql) override;
    void DoRestrictToReads() override;
    void DoStartTransaction(TTransIsolation isolation) override;
    void DoCommit() override;
    void DoRollback() override;

  private:
    // The database and the table of a name as the table list shows it ("t" or "db.t").
    std::pair<std::string, std::string> SplitTableName(const std::string& name);
    // The first column of every row of a catalogue query on the table, in order.
    std::vector<std::string> NamesOf(const std::string& sql, const std::string& table);

    MYSQL* conn_ = nullptr;
    TMariaDbStreamingCursor* streaming_ = nullptr;
};

class TMariaDbDriver : public TDriver {
  public:
    // Alias keys: SERVER NAME, PORT, DATABASE NAME, USER NAME, SOCKET, and the client options
    // written in lower case as in an option file (ssl-mode, ssl-ca, connect-timeout, ...).
    std::unique_ptr<TConnection> Connect(const TAlias& alias, const TLogin& login) override;
};

}  // namespace kestrow
