// The SQLite engine: a local database in one file.
#pragma once

#include <sqlite3.h>

#include "sources/engine/driver.h"

namespace kestrow {

class TSqliteConnection : public TConnection {
  public:
    // Opens an existing database file; throws EDatabaseError when it cannot be opened.
    explicit TSqliteConnection(const std::string& path);
    ~TSqliteConnection() override;

    bool IsSQLBased() const override { return false; }
    // A trigger's BEGIN ... END body holds semicolons: the engine says where a statement ends.
    TShellSyntax ShellSyntax() const override {
        TShellSyntax syntax;
        syntax.backquotes = true;
        syntax.brackets = true;
        syntax.complete = &sqlite3_complete;
        return syntax;
    }
    // Ordering along an index keeps opening a large table fast; other orders are refused.
    bool OrdersWithoutIndex() const override { return false; }
    // Tables are read in row-id (or key) order.
    bool NullsSortFirst() const override { return true; }
    // Values are ordered as the program reads them: a text or binary field as the text or the
    // bytes the cursor hands out, whatever the value's storage class and the column's collation.
    std::string ValueOrderItem(const std::string& column, TFieldType type) const override;
    bool InTransaction() const override;
    sqlite3* Handle() const { return db_; }

  protected:
    std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                const TBoundValues& params) override;
    // As the engine judges the statement when it prepares it (nothing is run).
    bool DoIsReadOnly(const std::string& sql) override;
    void DoRestrictToReads() override;
    std::int64_t DoExecute(const std::string& sql, const TBoundValues& params) override;
    std::vector<std::string> DoListTables(bool systemTables, TTableKinds kinds) override;
    std::vector<TIndexInfo> DoIndexes(const std::string& table) override;
    TTableKey DoTableKey(const std::string& table) override;
    TTableKey DoNaturalKey(const std::string& table) override;
    std::vector<TForeignKey> DoForeignKeys(const std::string& table) override;
    std::vector<std::string> DoDefaultedFields(const std::string& table) override;
    std::vector<std::string> DoRequiredFields(const std::string& table) override;
    // In its own file (*_table_schema.cpp).
    TTableSchema DoTableSchema(const std::string& table) override;
    std::unique_ptr<TStatementBatch> DoOpenBatch() override;
    // An interrupt of the connection's database handle.
    std::function<void()> DoCanceller() override;
    // In sqlite_shared_read.cpp.
    std::string DoHoldState(const std::string& table) override;
    void DoJoinState(const std::string& state) override;
    void DoReleaseState() override;
    // For a table with row ids: the row ids its b-tree's interior pages divide it at.
    std::vector<std::string> DoKeySplitPoints(const std::string& table, const TTableKey& key,
                                              int parts) override;
    void DoStartTransaction(TTransIsolation isolation) override;
    void DoCommit() override;
    void DoRollback() override;

  private:
    // Names of the table's columns that pragma_table_info selects with `where`.
    std::vector<std::string> ColumnNames(const std::string& table, const char* where);
    // Whether `key` is one INTEGER primary key column: the row id under another name.
    bool IsRowIdAlias(const std::string& table, const TTableKey& key);

    sqlite3* db_ = nullptr;
};

class TSqliteDriver : public TDriver {
  public:
    // Alias key: PATH, the database file.
    std::unique_ptr<TConnection> Connect(const TAlias& alias, const TLogin& login) override;
    std::vector<std::string> RequiredParams() const override { return {"PATH"}; }
};

// Whether a text of blanks and comments only is a statement that does nothing, or an error.
enum class TEmptyText { Refused, Allowed };

// A prepared statement that finalizes itself; throws EDatabaseError with the engine's message.
// A text holding a second statement after the first, or a NUL byte, is refused, never run in
// part; so is one longer than the engine accepts.
class TSqliteStatement {
  public:
    TSqliteStatement(sqlite3* db, const std::string& sql,
                     TEmptyText emptyText = TEmptyText::Refused);
    ~TSqliteStatement();
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    sqlite3_stmt* Get() const { return statement_; }
    // The text held no statement (only with TEmptyText::Allowed).
    bool Empty() const { return statement_ == nullptr; }
    // Binds the values to the parameters in order; a parameter left without a value fails with
    // "No value for parameter '%s'", naming it as written (or "?").
    void Bind(const TBoundValues& params);
    void CheckParamCount(std::size_t given) const;
    // Whether the statement leaves the database as it was; an empty text does.
    bool ReadOnly() const;
    // One step: true while a row is there.
    bool Step();
    void Reset() { sqlite3_reset(statement_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

[[noreturn]] void ThrowSqliteError(sqlite3* db);

}  // namespace kestrow
