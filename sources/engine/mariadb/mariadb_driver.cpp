/*
 * Wraps one MariaDB client connection. The constructor sets a strict UTC session. Commands run
 * either as plain text queries or as prepared statements whose rows come through the streaming
 * cursors. At most one cursor streams at a time, and every command path first calls StopStreaming
 * so the connection is free. Catalog questions (tables, keys, indexes, defaulted and required
 * columns) are bound-parameter queries on information_schema. A table name is split into database
 * and table, and an empty database stands for DATABASE(). Connect keeps a closure that can open a
 * second connection, which StopStatement uses to kill a long-running statement.
 */
#include "sources/engine/mariadb/mariadb_driver.h"

#include <mysqld_error.h>

#include <algorithm>
#include <cctype>

#include "sources/engine/mariadb/mariadb_batch.h"
#include "sources/engine/mariadb/mariadb_cursor.h"
#include "sources/engine/mariadb/mariadb_error.h"
#include "sources/engine/mariadb/mariadb_options.h"
#include "sources/engine/mariadb/mariadb_sql_text.h"
#include "sources/engine/value_order.h"

namespace kestrow {

namespace {

// The session the statements built here are written for: strict (a value that does not fit
// fails rather than being cut), a 0 in an AUTO_INCREMENT column stays 0, and nothing that
// changes how names, quotes or operators read.
constexpr const char* kSessionSetup =
    "SET time_zone = '+00:00', sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
    "NO_ENGINE_SUBSTITUTION,NO_AUTO_VALUE_ON_ZERO'";

// Closes the handle on every early exit (Fail or a throw from prepare or Run) unless Release
// handed it to a cursor.
struct TStmt {
    MYSQL_STMT* stmt;
    ~TStmt() {
        if (stmt != nullptr) mysql_stmt_close(stmt);
    }
    MYSQL_STMT* Release() { return std::exchange(stmt, nullptr); }
};

// Whether a name may stand unquoted in the table list: letters, digits, _ and $, not all digits.
bool PlainName(const std::string& name) {
    // For example, "orders2" and "a$b" are plain, while "2024", "my-table" and "" are not. The
    // cast to unsigned char keeps isalnum and isdigit defined for bytes above 127.
    bool digitsOnly = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '_' && c != '$') return false;
        digitsOnly = digitsOnly && std::isdigit(byte);
    }
    return !name.empty() && !digitsOnly;
}

}  // namespace

TMariaDbQuirks MariaDbQuirksOf(MYSQL* conn) {
    TMariaDbQuirks quirks;
    // mysql_get_server_version encodes major*10000 + minor*100 + patch, so 100500 is 10.5.0.
    // Servers that mariadb_connection does not report as MariaDB never get the quirk.
    quirks.insertReturns = mariadb_connection(conn) && mysql_get_server_version(conn) >= 100500;
    return quirks;
}

TMariaDbConnection::TMariaDbConnection(MYSQL* conn, TMariaDbQuirks quirks,
                                       TConnector connectAgain)
    : conn_(conn), quirks_(quirks), connectAgain_(std::move(connectAgain)) {
    // The connection is owned from here on, so it is closed when session setup fails, since the
    // destructor does not run after a throwing constructor.
    try {
        Query(kSessionSetup);
    } catch (...) {
        mysql_close(conn_);
        throw;
    }
}

TMariaDbConnection::~TMariaDbConnection() {
    // A cursor still streaming is drained before its connection closes underneath it.
    StopStreaming();
    mysql_close(conn_);
}

void TMariaDbConnection::StopStreaming() {
    if (streaming_ != nullptr) streaming_->Interrupt();
}

// A second connection is needed because this one is busy delivering the result. KILL QUERY with
// this connection's thread id ends the running statement and keeps the connection. Returns false
// when no connector was given, when reconnecting throws EDatabaseError, or when the KILL fails.
// The second connection is closed in each case where it was opened.
bool TMariaDbConnection::StopStatement() {
    if (!connectAgain_) return false;
    try {
        MYSQL* other = connectAgain_();
        const std::string kill = "KILL QUERY " + std::to_string(mysql_thread_id(conn_));
        const bool killed = mysql_real_query(other, kill.data(), kill.size()) == 0;
        mysql_close(other);
        return killed;
    } catch (const EDatabaseError&) {
        return false;
    }
}

void TMariaDbConnection::Fail() const {
    throw MariaDbError(conn_);
}

// Returns SQL text to embed in a later statement rather than the id itself. An empty string means
// the last insert generated no key.
std::string TMariaDbConnection::GeneratedKey() const {
    // The client keeps the id of the last insert; zero when it generated none (and then the
    // server's LAST_INSERT_ID() still holds an older insert's).
    return mysql_insert_id(conn_) != 0 ? "LAST_INSERT_ID()" : std::string();
}

std::string TMariaDbConnection::ValueOrderItem(const std::string& column, TFieldType type) const {
    const TValueOrder order = ValueOrderOf(type);
    // Only whole and real types are ordered by the column itself. Every other order gets an empty
    // string.
    return order == TValueOrder::Whole || order == TValueOrder::Real ? column : std::string();
}

bool TMariaDbConnection::InTransaction() const {
    unsigned int status = 0;
    // Reads the status flags of the server's latest reply. If the call fails, status stays 0 and
    // the answer is false.
    mariadb_get_infov(conn_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

// Backticks inside the name are doubled, so a`b becomes `a``b`.
std::string TMariaDbConnection::QuoteIdentifier(const std::string& name) const {
    std::string quoted = "`";
    for (const char c : name) {
        if (c == '`') quoted.push_back('`');
        quoted.push_back(c);
    }
    quoted.push_back('`');
    return quoted;
}

// Affected rows are taken before the results are read. The library reports -1 for statements that
// return rows, and that is clamped to 0. The loop drains every result set so the connection can
// take the next command, and raises the first error met.
std::int64_t TMariaDbConnection::Query(const std::string& sql) {
    StopStreaming();
    if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) Fail();
    const auto changed = static_cast<std::int64_t>(mysql_affected_rows(conn_));
    do {
        if (MYSQL_RES* result = mysql_use_result(conn_)) mysql_free_result(result);
        if (mysql_errno(conn_) != 0) Fail();
    } while (mysql_more_results(conn_) && mysql_next_result(conn_) == 0);
    if (mysql_errno(conn_) != 0) Fail();
    return changed < 0 ? 0 : changed;
}

// Everything is prepared first. The text protocol is used only when the server rejects the
// statement as unpreparable and there are no parameters, since text queries cannot bind values.
std::unique_ptr<TResultCursor> TMariaDbConnection::DoOpenCursor(const std::string& sql,
                                                                const TBoundValues& params) {
    StopStreaming();
    const std::string statement(MariaDbWithoutEnd(sql));
    TStmt stmt{mysql_stmt_init(conn_)};
    if (stmt.stmt == nullptr) Fail();
    if (mysql_stmt_prepare(stmt.stmt, statement.data(), statement.size()) != 0) {
        if (mysql_stmt_errno(stmt.stmt) != ER_UNSUPPORTED_PS || !params.empty())
            throw MariaDbError(stmt.stmt);
        // What the server cannot prepare runs as text.
        if (mysql_real_query(conn_, statement.data(), statement.size()) != 0) Fail();
        // A statement with no result columns (an UPDATE, for example) gives no cursor.
        if (mysql_field_count(conn_) == 0) return nullptr;
        MYSQL_RES* result = mysql_use_result(conn_);
        if (result == nullptr) Fail();
        return std::make_unique<TMariaDbTextCursor>(*this, statement, result);
    }
    // The bound values move into the cursor together with the statement they are bound to.
    auto bound = std::make_unique<TMariaDbParams>(params);
    Run(stmt.stmt, *bound);
    // Only now does the server tell about the rows of some statements (INSERT ... RETURNING).
    if (mysql_stmt_field_count(stmt.stmt) == 0) return nullptr;
    return std::make_unique<TMariaDbStmtCursor>(*this, stmt.Release(), statement, std::move(bound));
}

void TMariaDbConnection::Run(MYSQL_STMT* stmt, TMariaDbParams& params) {
    // Checked before binding, so a wrong count gives a readable message instead of a client error.
    if (mysql_stmt_param_count(stmt) != params.Count()) {
        throw EDatabaseError("The statement takes " + std::to_string(mysql_stmt_param_count(stmt)) +
                             " parameters, but " + std::to_string(params.Count()) +
                             " values were given");
    }
    if (params.Count() > 0 && mysql_stmt_bind_param(stmt, params.Binds()) != 0)
        throw MariaDbError(stmt);
    if (mysql_stmt_execute(stmt) != 0) throw MariaDbError(stmt);
}

std::int64_t TMariaDbConnection::DoExecute(const std::string& sql, const TBoundValues& params) {
    // Without parameters the text protocol runs it, which also allows statements the server cannot
    // prepare.
    if (params.empty()) return Query(sql);
    StopStreaming();
    TStmt stmt{mysql_stmt_init(conn_)};
    if (stmt.stmt == nullptr) Fail();
    if (mysql_stmt_prepare(stmt.stmt, sql.data(), sql.size()) != 0) throw MariaDbError(stmt.stmt);
    TMariaDbParams bound(params);
    Run(stmt.stmt, bound);
    const auto changed = static_cast<std::int64_t>(mysql_stmt_affected_rows(stmt.stmt));
    // Any rows the statement returned are discarded.
    mysql_stmt_free_result(stmt.stmt);
    return changed < 0 ? 0 : changed;
}

// Each ? is a flag, and 1 turns its filter off. <=> makes the current-database test 0 rather than
// NULL when no database is selected. The sort lists the current database's tables first.
std::vector<std::string> TMariaDbConnection::DoListTables(bool systemTables, TTableKinds kinds) {
    // The current database's tables by their name, others as db.table.
    std::unique_ptr<TResultCursor> cursor = OpenCursor(
        "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_SCHEMA <=> DATABASE() FROM "
        "information_schema.TABLES"
        " WHERE (? OR TABLE_SCHEMA NOT IN ('mysql', 'information_schema', 'performance_schema',"
        " 'sys')) AND (? OR TABLE_TYPE <> 'VIEW')"
        " ORDER BY TABLE_SCHEMA <=> DATABASE() DESC, TABLE_SCHEMA, TABLE_NAME",
        {{TFieldType::ftInteger, std::int64_t{systemTables ? 1 : 0}},
         {TFieldType::ftInteger, std::int64_t{kinds == TTableKinds::TablesAndViews ? 1 : 0}}});
    std::vector<std::string> names;
    TFieldData schema, table, current;
    while (cursor->Next()) {
        cursor->Read(0, schema);
        cursor->Read(1, table);
        cursor->Read(2, current);
        names.push_back(
            ListedName(std::string(schema.bytes), std::string(table.bytes), current.integer != 0));
    }
    return names;
}

// A table of the current database stays bare unless it contains '.' or starts with a backtick. For
// example, "a.b" becomes `a.b`, so SplitTableName reads it back as a single part. Tables of other
// databases appear as db.table, with each part quoted unless it is PlainName.
std::string TMariaDbConnection::ListedName(const std::string& database, const std::string& name,
                                           bool current) const {
    if (current) {
        const bool plain = name.find('.') == std::string::npos && name.find('`') != 0;
        return plain ? name : QuoteIdentifier(name);
    }
    return (PlainName(database) ? database : QuoteIdentifier(database)) + "." +
           (PlainName(name) ? name : QuoteIdentifier(name));
}

// One part means the current database, shown as an empty first member. Zero parts, or more than
// two, are refused.
std::pair<std::string, std::string> TMariaDbConnection::SplitTableName(const std::string& name) {
    std::vector<std::string> parts = MariaDbNameParts(name);
    if (parts.size() == 1) return {std::string(), parts[0]};
    if (parts.size() == 2) return {parts[0], parts[1]};
    throw EDatabaseError("Invalid table name '" + name + "'");
}

std::string TMariaDbConnection::DoQuoteTableName(const std::string& name) {
    const auto [database, table] = SplitTableName(name);
    return database.empty() ? QuoteIdentifier(table)
                            : QuoteIdentifier(database) + "." + QuoteIdentifier(table);
}

// `sql` must take the database and then the table as its two parameters. An empty database is
// bound as NULL, so COALESCE(?, DATABASE()) picks the current one.
std::vector<std::string> TMariaDbConnection::NamesOf(const std::string& sql,
                                                     const std::string& table) {
    const auto [database, name] = SplitTableName(table);
    TBoundValues params;
    params.push_back({TFieldType::ftMemo, database.empty() ? TFieldValue{} : TFieldValue{database}});
    params.push_back({TFieldType::ftMemo, name});
    std::unique_ptr<TResultCursor> cursor = OpenCursor(sql, params);
    std::vector<std::string> names;
    TFieldData data;
    while (cursor->Next()) {
        cursor->Read(0, data);
        names.emplace_back(data.bytes);
    }
    return names;
}

// Primary key columns in index order. The result is empty when the table has no primary key.
TTableKey TMariaDbConnection::DoTableKey(const std::string& table) {
    TTableKey key;
    key.fields = NamesOf(
        "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA ="
        " COALESCE(?, DATABASE()) AND TABLE_NAME = ? AND INDEX_NAME = 'PRIMARY'"
        " ORDER BY SEQ_IN_INDEX",
        table);
    return key;
}

// Rows come ordered by constraint, so rows in a row with the same name add columns to the same
// key. The first row of a constraint supplies its parent table. fields and parentFields grow
// together in ORDINAL_POSITION order.
std::vector<TForeignKey> TMariaDbConnection::DoForeignKeys(const std::string& table) {
    const auto [database, name] = SplitTableName(table);
    std::unique_ptr<TResultCursor> cursor = OpenCursor(
        "SELECT CONSTRAINT_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME,"
        " REFERENCED_TABLE_SCHEMA <=> DATABASE(), COLUMN_NAME, REFERENCED_COLUMN_NAME"
        " FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = COALESCE(?, DATABASE())"
        " AND TABLE_NAME = ? AND REFERENCED_TABLE_NAME IS NOT NULL"
        " ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION",
        {{TFieldType::ftMemo, database.empty() ? TFieldValue{} : TFieldValue{database}},
         {TFieldType::ftMemo, name}});
    std::vector<TForeignKey> keys;
    TFieldData constraint, schema, parent, current, field, parentField;
    while (cursor->Next()) {
        cursor->Read(0, constraint);
        if (keys.empty() || keys.back().name != constraint.bytes) {
            cursor->Read(1, schema);
            cursor->Read(2, parent);
            cursor->Read(3, current);
            keys.push_back({std::string(constraint.bytes),
                            {},
                            ListedName(std::string(schema.bytes), std::string(parent.bytes),
                                       current.integer != 0),
                            {}});
        }
        cursor->Read(4, field);
        keys.back().fields.emplace_back(field.bytes);
        cursor->Read(5, parentField);
        keys.back().parentFields.emplace_back(parentField.bytes);
    }
    return keys;
}

// The primary key sorts first. A NULL COLUMN_NAME marks an expression part, which makes the whole
// index an expression index. A NULL collation counts as ascending. One descending column marks the
// index descending.
std::vector<TIndexInfo> TMariaDbConnection::DoIndexes(const std::string& table) {
    const auto [database, name] = SplitTableName(table);
    std::unique_ptr<TResultCursor> cursor = OpenCursor(
        "SELECT INDEX_NAME, COLUMN_NAME, COLLATION = 'D' FROM information_schema.STATISTICS"
        " WHERE TABLE_SCHEMA = COALESCE(?, DATABASE()) AND TABLE_NAME = ?"
        " ORDER BY INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX",
        {{TFieldType::ftMemo, database.empty() ? TFieldValue{} : TFieldValue{database}},
         {TFieldType::ftMemo, name}});
    std::vector<TIndexInfo> indexes;
    TFieldData index, column, descending;
    while (cursor->Next()) {
        cursor->Read(0, index);
        // Read returns false for NULL, which is what `named` and `ordered` record.
        const bool named = cursor->Read(1, column);
        const bool ordered = cursor->Read(2, descending);
        if (indexes.empty() || indexes.back().name != index.bytes) {
            indexes.push_back({std::string(index.bytes), {}, false, false});
        }
        TIndexInfo& info = indexes.back();
        if (named) info.fields.emplace_back(column.bytes);
        info.expression = info.expression || !named;
        info.descending = info.descending || (ordered && descending.integer != 0);
    }
    return indexes;
}

// Columns that have a default other than NULL, are auto-increment, or are generated. In the LIKE
// pattern the underscore is escaped, so it matches only a real underscore.
std::vector<std::string> TMariaDbConnection::DoDefaultedFields(const std::string& table) {
    return NamesOf(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA ="
        " COALESCE(?, DATABASE()) AND TABLE_NAME = ? AND (COLUMN_DEFAULT <> 'NULL'"
        " OR EXTRA LIKE '%auto\\_increment%' OR IS_GENERATED <> 'NEVER')"
        " ORDER BY ORDINAL_POSITION",
        table);
}

// Columns declared NOT NULL, in table order.
std::vector<std::string> TMariaDbConnection::DoRequiredFields(const std::string& table) {
    return NamesOf(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA ="
        " COALESCE(?, DATABASE()) AND TABLE_NAME = ? AND IS_NULLABLE = 'NO'"
        " ORDER BY ORDINAL_POSITION",
        table);
}

std::unique_ptr<TStatementBatch> TMariaDbConnection::DoOpenBatch() {
    return std::make_unique<TMariaDbBatch>(*this);
}

// Judged by the first word alone. Any other statement counts as changing data, so a streaming
// cursor will not rerun it.
bool TMariaDbConnection::DoIsReadOnly(const std::string& sql) {
    const std::string word = MariaDbFirstWord(sql);
    return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "SHOW" ||
           word == "DESCRIBE" || word == "DESC" || word == "EXPLAIN";
}

void TMariaDbConnection::DoRestrictToReads() {
    Query("SET SESSION TRANSACTION READ ONLY");
}

void TMariaDbConnection::DoStartTransaction(TTransIsolation isolation) {
    // A level set this way applies only to the next transaction. An isolation without a case here
    // sets nothing, and the session's level stays.
    switch (isolation) {
        case TTransIsolation::tiDirtyRead:
            Query("SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
            break;
        case TTransIsolation::tiReadCommitted:
            Query("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
            break;
        case TTransIsolation::tiRepeatableRead:
            Query("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
            break;
    }
    Query("START TRANSACTION");
}

void TMariaDbConnection::DoCommit() {
    Query("COMMIT");
}

void TMariaDbConnection::DoRollback() {
    Query("ROLLBACK");
}

std::unique_ptr<TConnection> TMariaDbDriver::Connect(const TAlias& alias, const TLogin& login) {
    const std::string user = login.given ? login.userName : alias.Param("USER NAME");
    // The closure holds copies of the alias, user and password, so the connection can use it later
    // to open the second connection that StopStatement needs.
    auto connect = [alias, user, password = login.password] {
        return TMariaDbOptions(alias).Connect(user, password);
    };
    MYSQL* conn = connect();
    // forced_ quirks, when set, replace the ones detected from the server.
    const TMariaDbQuirks quirks = forced_ ? *forced_ : MariaDbQuirksOf(conn);
    return std::make_unique<TMariaDbConnection>(conn, quirks, connect);
}

}  // namespace kestrow
