// The MariaDB engine (and MySQL, which speaks the same protocol), through MariaDB Connector/C.
#pragma once

#include <mysql.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

class TMariaDbParams;
class TMariaDbStreamingCursor;

// What the servers that speak this protocol do differently, decided from the server at connect.
struct TMariaDbQuirks {
    // INSERT ... RETURNING: MariaDB from 10.5 has it, MySQL has not (a new row is found again
    // through LAST_INSERT_ID()).
    bool insertReturns = true;
};

// The quirks of the server a handle is connected to, from its name and version.
TMariaDbQuirks MariaDbQuirksOf(MYSQL* conn);

class TMariaDbConnection : public TConnection {
  public:
    // Opens another connection to the same server as the same user.
    using TConnector = std::function<MYSQL*()>;

    // Takes over a connected handle and sets the session up (character set, time zone, sql_mode).
    // `connectAgain` is for stopping a statement of this one from outside.
    TMariaDbConnection(MYSQL* conn, TMariaDbQuirks quirks, TConnector connectAgain);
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
    // Numbers only: texts compare by collations that ignore trailing blanks, and a boolean is
    // any small whole number.
    std::string ValueOrderItem(const std::string& column, TFieldType type) const override;
    // The optimizer does not seek along an index for a row-value comparison.
    bool SeeksByRowValues() const override { return false; }
    // INSERT and DELETE take RETURNING (MariaDB from 10.5), UPDATE does not.
    bool UpdateReturns() const override { return false; }
    bool InsertReturns() const override { return quirks_.insertReturns; }
    std::string GeneratedKey() const override;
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
    // Stops the statement running on this connection (KILL QUERY from another connection), so
    // that the rest of a long result need not be read off the wire. False when that could not be
    // done.
    bool StopStatement();

  protected:
    std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                const TBoundValues& params) override;
    std::int64_t DoExecute(const std::string& sql, const TBoundValues& params) override;
    std::vector<std::string> DoListTables(bool systemTables, TTableKinds kinds) override;
    std::vector<TIndexInfo> DoIndexes(const std::string& table) override;
    TTableKey DoTableKey(const std::string& table) override;
    std::vector<TForeignKey> DoForeignKeys(const std::string& table) override;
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
    // In mariadb_shared_read.cpp: the table locked for reading while the readers take their
    // snapshots; split points from the optimizer's estimates of rows in ranges of the key.
    std::string DoHoldState(const std::string& table) override;
    void DoJoinState(const std::string& state) override;
    void DoReleaseState() override;
    std::vector<std::string> DoKeySplitPoints(const std::string& table, const TTableKey& key,
                                              int parts) override;

  private:
    // The database and the table of a name as the table list shows it ("t" or "db.t").
    std::pair<std::string, std::string> SplitTableName(const std::string& name);
    // A table's name as DoListTables shows it: plain in the current database, else db.table.
    std::string ListedName(const std::string& database, const std::string& name,
                           bool current) const;
    // The first column of every row of a catalogue query on the table, in order.
    std::vector<std::string> NamesOf(const std::string& sql, const std::string& table);

    MYSQL* conn_ = nullptr;
    TMariaDbQuirks quirks_;
    TConnector connectAgain_;
    TMariaDbStreamingCursor* streaming_ = nullptr;
};

class TMariaDbDriver : public TDriver {
  public:
    // The quirks are decided from each server connected to.
    TMariaDbDriver() = default;
    // Every connection takes these quirks, whatever the server (to run one server as another).
    explicit TMariaDbDriver(TMariaDbQuirks forced) : forced_(forced) {}

    // Alias keys: SERVER NAME, PORT, DATABASE NAME, USER NAME, SOCKET, and the client options
    // written in lower case as in an option file (ssl-mode, ssl-ca, connect-timeout, ...).
    std::unique_ptr<TConnection> Connect(const TAlias& alias, const TLogin& login) override;

  private:
    std::optional<TMariaDbQuirks> forced_;
};

}  // namespace kestrow
