// The engine interface: what the datasets, the database and the session need of a database
// engine. Each engine (sqlite/, postgres/) implements the protected hooks; its quirks stay inside
// its driver. The public operations are the same for every engine. drivers.h finds the driver
// for an alias.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generate/errors.h"
#include "generate/field_type.h"
#include "generate/field_value.h"
#include "generate/table_schema.h"
#include "sources/engine/aliases.h"
#include "sources/engine/shell_syntax.h"

namespace kestrow {

struct TColumnInfo {
    std::string name;
    TFieldType type = TFieldType::ftMemo;
    int size = 0;
};

struct TIndexInfo {
    std::string name;
    std::vector<std::string> fields;
    bool descending = false;  // any field in descending order
    bool expression = false;  // an index on an expression rather than on fields
};

// A foreign key of a table: its fields hold the values of the parent table's fields.
struct TForeignKey {
    std::string name;                       // the constraint's name; may be empty
    std::vector<std::string> fields;        // of the table, in the key's order
    std::string parent;                     // as ListTables names it
    std::vector<std::string> parentFields;  // in the same order as `fields`

    bool operator==(const TForeignKey&) const = default;
};

// A value bound to a positional parameter, with the field type that says how the engine stores it.
struct TBoundValue {
    TBoundValue() = default;
    TBoundValue(TFieldType type_, TFieldValue value_, std::string name_ = {})
        : type(type_), value(std::move(value_)), name(std::move(name_)) {}

    TFieldType type = TFieldType::ftMemo;
    TFieldValue value;
    std::string name;  // the field it belongs to, for messages; may be empty
};
using TBoundValues = std::vector<TBoundValue>;

// A result read forward, one row at a time; only the current row is held.
class TResultCursor {
  public:
    virtual ~TResultCursor() = default;
    virtual const std::vector<TColumnInfo>& Columns() const = 0;
    // Moves to the next row (the first one on the first call); false when there is none.
    virtual bool Next() = 0;
    // Moves over `count` rows without reading their values; returns how many there were.
    virtual std::int64_t Skip(std::int64_t count) {
        std::int64_t skipped = 0;
        while (skipped < count && Next()) ++skipped;
        return skipped;
    }
    // One value of the current row; false for NULL. Bytes stay valid until the next move.
    virtual bool Read(int column, TFieldData& data) = 0;
};

// What a listing of tables holds besides the tables.
enum class TTableKinds {
    TablesAndViews,
    // Tables that hold rows of their own: no views, and no partition of a table listed already.
    TablesOnly,
};

enum class TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// How a table's rows are found again for writing changes back.
struct TTableKey {
    std::vector<std::string> fields;  // primary key fields, or the one row-id column
    bool rowId = false;               // `fields` is the engine's hidden row id
    bool Keyed() const { return !fields.empty(); }
};

// Statements carried out in order, as a script runs them; their rows, if any, are ignored. An
// engine may send further statements before the earlier ones have answered: a failure may then
// come out of a later call, and `FailedTag` names the statement it belongs to. After a failure
// no later statement of the batch runs.
class TStatementBatch {
  public:
    virtual ~TStatementBatch() = default;
    // Runs (or sends) one statement; `tag` names it should it fail.
    void Add(const std::string& sql, std::int64_t tag);
    // Waits until every statement sent has run.
    void Finish();
    // The tag of the statement whose failure the last exception reported.
    std::int64_t FailedTag() const { return failedTag_; }

  protected:
    virtual void DoAdd(const std::string& sql, std::int64_t tag) = 0;
    virtual void DoFinish() = 0;
    // Called by the hooks before they raise a statement's failure.
    void SetFailedTag(std::int64_t tag) { failedTag_ = tag; }

  private:
    std::int64_t failedTag_ = -1;
    bool failed_ = false;
};

class TChangeWriter;

// One open connection to a database.
class TConnection {
  public:
    virtual ~TConnection() = default;

    // A cursor over the result of `sql`. For a statement that returns no result set the statement
    // is carried out and nullptr comes back.
    std::unique_ptr<TResultCursor> OpenCursor(const std::string& sql, const TBoundValues& params) {
        return DoOpenCursor(sql, params);
    }
    // Carries out a statement that returns no rows; returns the number of rows it changed.
    std::int64_t Execute(const std::string& sql, const TBoundValues& params = {}) {
        return DoExecute(sql, params);
    }

    // Table (and view) names; with `systemTables` also the engine's own.
    std::vector<std::string> ListTables(bool systemTables,
                                        TTableKinds kinds = TTableKinds::TablesAndViews) {
        return DoListTables(systemTables, kinds);
    }
    std::vector<TIndexInfo> Indexes(const std::string& table) { return DoIndexes(table); }
    TTableKey TableKey(const std::string& table) { return DoTableKey(table); }
    // The table's foreign keys, each with its parent as ListTables names it; none for a view.
    std::vector<TForeignKey> ForeignKeys(const std::string& table) { return DoForeignKeys(table); }
    // What puts the table's rows in the order they come in without ORDER BY, no two rows alike:
    // the engine's row id where it keeps one, else the primary key; nothing for a view or a
    // table without either.
    TTableKey NaturalKey(const std::string& table) { return DoNaturalKey(table); }
    // Fields of the table that must hold a value (NOT NULL).
    std::vector<std::string> RequiredFields(const std::string& table) {
        return DoRequiredFields(table);
    }
    // Fields the engine fills when an insert gives them no value (a default, a serial or identity
    // column).
    std::vector<std::string> DefaultedFields(const std::string& table) {
        return DoDefaultedFields(table);
    }
    // The table's columns as the engine declares them: types, NOT NULL, the primary key, the
    // keys it fills and the generated columns. An engine that cannot tell gives no columns.
    TTableSchema TableSchema(const std::string& table) { return DoTableSchema(table); }
    // A batch for running a script's statements one after another.
    std::unique_ptr<TStatementBatch> OpenBatch() { return DoOpenBatch(); }
    // Whether running `sql` leaves the database as it was, as far as the engine can tell without
    // running it. Statements the engine cannot judge count as changing data.
    bool IsReadOnly(const std::string& sql) { return DoIsReadOnly(sql); }
    // From now on nothing run on this connection can change data (a reader of statements that
    // must stay readers, whatever they call).
    void RestrictToReads() { DoRestrictToReads(); }
    // A writer of row changes for the open transaction (see change_writer.h).
    std::unique_ptr<TChangeWriter> OpenChangeWriter();

    // An identifier as it may stand in SQL text, quoted so that no name can change the statement.
    virtual std::string QuoteIdentifier(const std::string& name) const;
    // The marker of positional parameter `index` (from 1) in SQL text.
    virtual std::string Placeholder(int index) const {
        (void)index;
        return "?";
    }
    // The condition that `column` (quoted) holds the value of positional parameter `index`
    // bound as a field of `type`, as a row is found again by the values it was read with.
    virtual std::string HoldsParameter(const std::string& column, TFieldType type,
                                       int index) const {
        (void)type;
        return column + " = " + Placeholder(index);
    }
    // A table name as the table listing shows it, made safe for SQL text. Engines with schemas
    // resolve qualified names here.
    std::string QuoteTableName(const std::string& name) { return DoQuoteTableName(name); }

    // How the engine's own shell cuts a script into statements; by default standard SQL's
    // quotes and comments.
    virtual TShellSyntax ShellSyntax() const { return {}; }
    // A server database, as opposed to a local file database.
    virtual bool IsSQLBased() const = 0;
    // Whether rows can be ordered by any fields, not only along an index.
    virtual bool OrdersWithoutIndex() const = 0;
    // Whether ascending order puts NULLs before every value (and descending order after).
    virtual bool NullsSortFirst() const = 0;
    // An item of ORDER BY that puts the values of `column` (quoted), a field of `type`, in the
    // order the program itself gives the values it reads from it: ascending, NULL before every
    // value, numbers by value, texts and binary values by their bytes, whatever the column's
    // collation. Empty when the engine cannot promise that order for the type.
    virtual std::string ValueOrderItem(const std::string& column, TFieldType type) const {
        (void)column;
        (void)type;
        return {};
    }
    // Whether UPDATE takes a RETURNING clause.
    virtual bool UpdateReturns() const { return true; }
    // Whether INSERT takes a RETURNING clause. Without it a new row is found again by the key
    // values the insert gave, and the key field it left to the engine by GeneratedKey().
    virtual bool InsertReturns() const { return true; }
    // For an engine whose INSERT returns nothing: SQL text standing for the value the engine
    // generated for the auto-increment field of the last row inserted on this connection; empty
    // when that insert generated none.
    virtual std::string GeneratedKey() const { return {}; }
    // What follows "INSERT INTO table" to insert a row of default values only.
    virtual std::string DefaultValuesClause() const { return " DEFAULT VALUES"; }
    // Whether the engine seeks along an index for a row-value comparison ("(a, b) > (?, ?)");
    // otherwise a seek is spelled out column by column.
    virtual bool SeeksByRowValues() const { return true; }

    // What stops the statement running on this connection, called from another thread while it
    // runs; empty for an engine that cannot be told to stop one. It stays usable as long as the
    // connection is open.
    std::function<void()> Canceller() { return DoCanceller(); }

    // Reading one state of the database on several connections at once. On one connection, the
    // gate, HoldState starts a transaction that keeps writers of `table` from changing what the
    // readers are about to see and returns what identifies that state; each reader's connection
    // then calls JoinState with it, which leaves it in a read transaction of exactly that state;
    // then the gate's ReleaseState lets writers go on. Engines that cannot do it throw.
    std::string HoldState(const std::string& table) { return DoHoldState(table); }
    void JoinState(const std::string& state) { DoJoinState(state); }
    void ReleaseState() { DoReleaseState(); }
    // Up to `parts` - 1 values of the first field of the table's key `key` (its natural key),
    // ascending and no two alike, that cut its rows into parts of about equal size: from the
    // engine's own statistics or structure, or from a sample of keys; never by counting the rows.
    // Fewer or none when the engine cannot tell. Each value as a literal of SQL text, quoted by
    // the engine itself (so that a statement on a range streams as one without parameters).
    std::vector<std::string> KeySplitPoints(const std::string& table, const TTableKey& key,
                                            int parts) {
        return DoKeySplitPoints(table, key, parts);
    }

    void StartTransaction(TTransIsolation isolation) { DoStartTransaction(isolation); }
    void Commit() { DoCommit(); }
    void Rollback() { DoRollback(); }
    virtual bool InTransaction() const = 0;

  protected:
    virtual std::unique_ptr<TResultCursor> DoOpenCursor(const std::string& sql,
                                                        const TBoundValues& params) = 0;
    virtual std::int64_t DoExecute(const std::string& sql, const TBoundValues& params) = 0;
    virtual std::vector<std::string> DoListTables(bool systemTables, TTableKinds kinds) = 0;
    virtual std::vector<TIndexInfo> DoIndexes(const std::string& table) = 0;
    virtual TTableKey DoTableKey(const std::string& table) = 0;
    virtual TTableKey DoNaturalKey(const std::string& table) { return DoTableKey(table); }
    virtual std::vector<TForeignKey> DoForeignKeys(const std::string& table) = 0;
    virtual std::vector<std::string> DoRequiredFields(const std::string& table) = 0;
    virtual std::vector<std::string> DoDefaultedFields(const std::string& table) {
        (void)table;
        return {};
    }
    virtual TTableSchema DoTableSchema(const std::string& /*table*/) { return {}; }
    virtual std::string DoQuoteTableName(const std::string& name) { return QuoteIdentifier(name); }
    // By default each statement runs through `Execute` before the next one is taken.
    virtual std::unique_ptr<TStatementBatch> DoOpenBatch();
    virtual bool DoIsReadOnly(const std::string&) { return false; }
    virtual void DoRestrictToReads() {
        throw EDatabaseError("This database engine cannot keep a connection to reading");
    }
    // By default each change runs with its savepoint commands before the next one is taken.
    virtual std::unique_ptr<TChangeWriter> DoOpenChangeWriter();
    virtual std::function<void()> DoCanceller() { return {}; }
    virtual std::string DoHoldState(const std::string& table);
    virtual void DoJoinState(const std::string& state);
    virtual void DoReleaseState() {}
    virtual std::vector<std::string> DoKeySplitPoints(const std::string& table,
                                                      const TTableKey& key, int parts) {
        (void)table, (void)key, (void)parts;
        return {};
    }
    virtual void DoStartTransaction(TTransIsolation isolation) = 0;
    virtual void DoCommit() = 0;
    virtual void DoRollback() = 0;
};

// What a login gives a connection.
struct TLogin {
    bool given = false;  // the alias asked for a login
    std::string userName;
    std::string password;
};

// Opens connections for the aliases of one engine.
class TDriver {
  public:
    virtual ~TDriver() = default;
    virtual std::unique_ptr<TConnection> Connect(const TAlias& alias, const TLogin& login) = 0;
    // The alias keys the engine cannot connect without: an alias that leaves one out or empty
    // fails to load.
    virtual std::vector<std::string> RequiredParams() const { return {}; }
};

}  // namespace kestrow
