// The PostgreSQL engine, through libpq.
#pragma once

#include <libpq-fe.h>

#include "sources/engine/driver.h"

namespace kestrow {

class TPgCopyCursor;

// A result of libpq that frees itself.
class TPgResult {
  public:
    explicit TPgResult(PGresult* result = nullptr) : result_(result) {}
    ~TPgResult() { PQclear(result_); }
    TPgResult(TPgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    TPgResult& operator=(TPgResult&& other) noexcept {
        std::swap(result_, other.result_);
        return *this;
    }
    PGresult* Get() const { return result_; }

  private:
    PGresult* result_;
};

class TPgConnection : public TConnection {
  public:
    // Connects with libpq's own rules; `keywords` and `values` as for PQconnectdbParams.
    TPgConnection(const std::vector<std::string>& keywords, const std::vector<std::string>& values);
    ~TPgConnection() override;

    bool IsSQLBased() const override { return true; }
    TShellSyntax ShellSyntax() const override {
        TShellSyntax syntax;
        syntax.dollarQuotes = true;
        syntax.escapeStrings = true;
        syntax.nestedComments = true;
        return syntax;
    }
    bool OrdersWithoutIndex() const override { return true; }
    // A sequential scan may start anywhere (synchronized scans) and updated rows move.
    bool NullsSortFirst() const override { return false; }
    // Texts by their bytes whatever the database's collation, every other type read as text too
    // (a memo field stands for them) by the text it reads as.
    std::string ValueOrderItem(const std::string& column, TFieldType type) const override;
    bool InTransaction() const override;
    std::string Placeholder(int index) const override { return "$" + std::to_string(index); }
    // A memo field stands for every type without a field type of its own (json, xml, arrays,
    // ...), some of which have no "=": it is compared by the text it was read as. A float field
    // may be a real column, whose value read back as a double equals it only made a real again.
    std::string HoldsParameter(const std::string& column, TFieldType type,
                               int index) const override {
        if (type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo)
            return column + "::text = " + Placeholder(index) + "::text";
        if (type == TFieldType::ftFloat) {
            return "(" + column + " = " + Placeholder(index) + " OR " + column + " = " +
                   Placeholder(index) + "::float4)";
        }
        return TConnection::HoldsParameter(column, type, index);
    }

    PGconn* Handle() const { return conn_; }
    // Runs a command with text parameters and checks its result.
    TPgResult Run(const std::string& sql, const TBoundValues& params = {});
    // Raises the server's message for a failed result (or the connection's message).
    [[noreturn]] void Fail(const PGresult* result) const;

    // The one cursor that streams from the server; any other command first makes it let go of
    // the connection (it picks up again where it was when next moved).
    void SetStreaming(TPgCopyCursor* cursor) { streaming_ = cursor; }
    void StopStreaming();

  protected:
    std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                const TBoundValues& params) override;
    std::int64_t DoExecute(const std::string& sql, const TBoundValues& params) override;
    std::vector<std::string> DoListTables(bool systemTables, TTableKinds kinds) override;
    std::vector<TIndexInfo> DoIndexes(const std::string&) override { return {}; }
    TTableKey DoTableKey(const std::string& table) override;
    std::vector<TForeignKey> DoForeignKeys(const std::string& table) override;
    std::vector<std::string> DoDefaultedFields(const std::string& table) override;
    std::vector<std::string> DoRequiredFields(const std::string& table) override;
    // In its own file (*_table_schema.cpp).
    TTableSchema DoTableSchema(const std::string& table) override;
    std::string DoQuoteTableName(const std::string& name) override;
    std::unique_ptr<TStatementBatch> DoOpenBatch() override;
    std::unique_ptr<TChangeWriter> DoOpenChangeWriter() override;
    bool DoIsReadOnly(const std::string& sql) override;
    void DoRestrictToReads() override;
    // A cancel request sent to the server over a connection of its own.
    std::function<void()> DoCanceller() override;
    void DoStartTransaction(TTransIsolation isolation) override;
    void DoCommit() override;
    void DoRollback() override;
    // In pg_shared_read.cpp: one exported snapshot; split points from a sample of the keys.
    std::string DoHoldState(const std::string& table) override;
    void DoJoinState(const std::string& state) override;
    void DoReleaseState() override;
    std::vector<std::string> DoKeySplitPoints(const std::string& table, const TTableKey& key,
                                              int parts) override;

  private:
    std::vector<std::string> NamesOf(const std::string& sql, const std::string& table);

    PGconn* conn_ = nullptr;
    TPgCopyCursor* streaming_ = nullptr;
};

class TPgDriver : public TDriver {
  public:
    // Alias keys: SERVER NAME, PORT, DATABASE NAME, USER NAME, SSLMODE, and any libpq keyword
    // written in lower case.
    std::unique_ptr<TConnection> Connect(const TAlias& alias, const TLogin& login) override;
};

}  // namespace kestrow
