#include "sqlite_driver.h"

#include <cctype>
#include <string_view>

#include "generate/errors.h"
#include "sources/engine/sqlite/sqlite_cursor.h"
#include "sources/engine/sqlite/sqlite_types.h"
#include "sources/engine/value_order.h"

namespace kestrow {

void ThrowSqliteError(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    std::string message = sqlite3_errmsg(db);
    throw EDBEngineError(message, {{code & 0xff, code, message, {}}});
}

namespace {

// What follows the first statement of a text, up to `end`.
enum class TTail { Nothing, MoreSql, Nul };

// Whether `tail` holds anything but blanks and comments. The engine stops reading at a NUL byte,
// so one there is told apart: the text would be cut at it.
TTail ReadTail(const char* tail, const char* end) {
    const char* p = tail;
    while (p < end) {
        if (*p == '\0') return TTail::Nul;
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
        } else if (p + 1 < end && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\0' && *p != '\n') ++p;
        } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
            p += 2;
            while (p < end && *p != '\0' && !(p + 1 < end && p[0] == '*' && p[1] == '/')) ++p;
            if (p < end && *p != '\0') p += 2;
        } else if (*p == ';') {
            ++p;
        } else {
            return TTail::MoreSql;
        }
    }
    return TTail::Nothing;
}

// Runs each statement as it comes. A text of blanks and comments only is nothing to run.
class TSqliteBatch : public TStatementBatch {
  public:
    explicit TSqliteBatch(sqlite3* db) : db_(db) {}

  protected:
    void DoAdd(const std::string& sql, std::int64_t) override {
        TSqliteStatement statement(db_, sql, TEmptyText::Allowed);
        if (statement.Empty()) return;
        statement.CheckParamCount(0);
        while (statement.Step()) {
        }
    }
    void DoFinish() override {}

  private:
    sqlite3* db_;
};

}  // namespace

TSqliteStatement::TSqliteStatement(sqlite3* db, const std::string& sql, TEmptyText emptyText)
    : db_(db) {
    const int maxLength = sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, -1);
    if (sql.size() > static_cast<std::size_t>(maxLength)) {
        throw EDatabaseError("The statement is longer than the " + std::to_string(maxLength) +
                             " bytes the engine accepts");
    }
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &statement_, &tail) !=
        SQLITE_OK) {
        ThrowSqliteError(db);
    }
    const TTail rest = tail != nullptr ? ReadTail(tail, sql.data() + sql.size()) : TTail::Nothing;
    if (rest != TTail::Nothing) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        // A second statement after the first would otherwise be dropped without a word, and so
        // would the text after a NUL byte.
        throw EDatabaseError(rest == TTail::Nul ? "The statement holds a NUL byte"
                                                : "The text holds more than one SQL statement");
    }
    if (statement_ == nullptr) {
        if (emptyText == TEmptyText::Allowed) return;
        throw EDatabaseError("No SQL statement available");
    }
}

TSqliteStatement::~TSqliteStatement() {
    sqlite3_finalize(statement_);
}

void TSqliteStatement::Bind(const TBoundValues& params) {
    CheckParamCount(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        BindSqliteValue(statement_, static_cast<int>(i + 1), params[i].type, params[i].value);
    }
}

void TSqliteStatement::CheckParamCount(std::size_t given) const {
    // The engine's own forms (?, ?NNN, :name, @name, $name) would otherwise be NULL in silence.
    const int count = sqlite3_bind_parameter_count(statement_);
    if (static_cast<std::size_t>(count) <= given) return;
    // A plain "?" has no name, and neither has a number that ?NNN skipped: the first name there
    // is tells the parameter best.
    const char* name = nullptr;
    for (int index = static_cast<int>(given) + 1; index <= count && name == nullptr; ++index) {
        name = sqlite3_bind_parameter_name(statement_, index);
    }
    throw EDatabaseError(FormatMessage("No value for parameter '%s'", name != nullptr ? name : "?"));
}

bool TSqliteStatement::ReadOnly() const {
    return statement_ == nullptr || sqlite3_stmt_readonly(statement_) != 0;
}

bool TSqliteStatement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    ThrowSqliteError(db_);
}

TSqliteConnection::TSqliteConnection(const std::string& path) {
    // One connection is used by one thread at a time: no locking around every call.
    const int result =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDatabaseError("Cannot open database file '" + path + "': " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
}

TSqliteConnection::~TSqliteConnection() {
    sqlite3_close_v2(db_);
}

std::unique_ptr<TStatementBatch> TSqliteConnection::DoOpenBatch() {
    return std::make_unique<TSqliteBatch>(db_);
}

bool TSqliteConnection::DoIsReadOnly(const std::string& sql) {
    return TSqliteStatement(db_, sql, TEmptyText::Allowed).ReadOnly();
}

std::function<void()> TSqliteConnection::DoCanceller() {
    sqlite3* db = db_;
    return [db] { sqlite3_interrupt(db); };
}

void TSqliteConnection::DoRestrictToReads() {
    // No statement of this connection may write to a database file any more.
    Execute("PRAGMA query_only = ON");
}

std::string TSqliteConnection::ValueOrderItem(const std::string& column, TFieldType type) const {
    // A whole number or a float field refuses a value that is not a number of its kind (a text
    // that is no number, a fraction in a whole-number field), and the engine compares the
    // numbers it keeps by value. A boolean field also reads texts, which sort after numbers.
    switch (ValueOrderOf(type)) {
        case TValueOrder::Whole:
        case TValueOrder::Real:
            return column;
        case TValueOrder::Text:
        case TValueOrder::Binary:
            break;
        default:
            return {};
    }
    // Texts compare by their bytes only in a database that keeps them in UTF-8. The cast makes
    // any stored value the text or bytes the field reads it as; a cast keeps the column's
    // collation, hence the byte collation named.
    TSqliteStatement encoding(db_, "PRAGMA main.encoding");
    if (!encoding.Step() ||
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(encoding.Get(), 0))) !=
            "UTF-8") {
        return {};
    }
    return "CAST(" + column +
           (ValueOrderOf(type) == TValueOrder::Binary ? " AS BLOB)" : " AS TEXT)") +
           " COLLATE BINARY";
}

bool TSqliteConnection::InTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

std::unique_ptr<TResultCursor> TSqliteConnection::DoOpenCursor(const std::string& sql,
                                                               const TBoundValues& params) {
    auto statement = std::make_unique<TSqliteStatement>(db_, sql);
    statement->Bind(params);
    if (sqlite3_column_count(statement->Get()) == 0) {
        while (statement->Step()) {
        }
        return nullptr;
    }
    return std::make_unique<TSqliteCursor>(db_, sql, params, std::move(statement));
}

std::int64_t TSqliteConnection::DoExecute(const std::string& sql, const TBoundValues& params) {
    TSqliteStatement statement(db_, sql);
    statement.Bind(params);
    while (statement.Step()) {
    }
    return sqlite3_changes64(db_);
}

std::vector<std::string> TSqliteConnection::DoListTables(bool systemTables, TTableKinds kinds) {
    std::vector<std::string> names;
    if (systemTables) names.push_back("sqlite_schema");
    TSqliteStatement statement(
        db_, kinds == TTableKinds::TablesOnly
                 ? "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid"
                 : "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') ORDER BY rowid");
    while (statement.Step()) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement.Get(), 0));
        if (!systemTables && name.rfind("sqlite_", 0) == 0) continue;
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<TIndexInfo> TSqliteConnection::DoIndexes(const std::string& table) {
    std::vector<TIndexInfo> indexes;
    // An INTEGER PRIMARY KEY is the row id itself: the table is kept in its order.
    const TTableKey key = DoTableKey(table);
    if (IsRowIdAlias(table, key)) indexes.push_back({"PRIMARY", key.fields, false, false});
    TSqliteStatement list(db_, "SELECT name FROM pragma_index_list(?) ORDER BY seq DESC");
    list.Bind({{TFieldType::ftMemo, table}});
    while (list.Step()) {
        TIndexInfo index;
        index.name = reinterpret_cast<const char*>(sqlite3_column_text(list.Get(), 0));
        TSqliteStatement columns(
            db_,
            "SELECT cid, name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        columns.Bind({{TFieldType::ftMemo, index.name}});
        while (columns.Step()) {
            const int cid = sqlite3_column_int(columns.Get(), 0);
            if (cid == -2) index.expression = true;
            if (sqlite3_column_int(columns.Get(), 2) != 0) index.descending = true;
            const auto* name = sqlite3_column_text(columns.Get(), 1);
            index.fields.push_back(name != nullptr ? reinterpret_cast<const char*>(name) : "");
        }
        indexes.push_back(std::move(index));
    }
    return indexes;
}

TTableKey TSqliteConnection::DoTableKey(const std::string& table) {
    TTableKey key;
    TSqliteStatement type(db_, "SELECT type FROM sqlite_schema WHERE name = ?");
    type.Bind({{TFieldType::ftMemo, table}});
    if (!type.Step()) return key;
    const bool isTable =
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(type.Get(), 0))) == "table";
    if (!isTable) return key;
    TSqliteStatement info(db_, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
    info.Bind({{TFieldType::ftMemo, table}});
    while (info.Step()) {
        key.fields.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), 0)));
    }
    if (!key.fields.empty()) return key;
    // No declared key: a table with row ids is still keyed by them.
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT _rowid_ FROM " + QuoteIdentifier(table) + " LIMIT 0";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK) {
        key.fields.push_back("_rowid_");
        key.rowId = true;
    }
    sqlite3_finalize(probe);
    return key;
}

bool TSqliteConnection::IsRowIdAlias(const std::string& table, const TTableKey& key) {
    if (key.fields.size() != 1 || key.rowId) return false;
    TSqliteStatement info(db_, "SELECT type FROM pragma_table_info(?) WHERE pk = 1");
    info.Bind({{TFieldType::ftMemo, table}});
    if (!info.Step()) return false;
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), 0));
    return type != nullptr && sqlite3_stricmp(type, "INTEGER") == 0;
}

TTableKey TSqliteConnection::DoNaturalKey(const std::string& table) {
    TTableKey key = DoTableKey(table);
    if (!key.Keyed() || key.rowId) return key;
    if (IsRowIdAlias(table, key)) return key;
    // Other keyed tables come in row id order, unless they keep no row ids.
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT _rowid_ FROM " + QuoteIdentifier(table) + " LIMIT 0";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &probe, nullptr) == SQLITE_OK) {
        key.fields = {"_rowid_"};
        key.rowId = true;
    }
    sqlite3_finalize(probe);
    return key;
}

std::vector<TForeignKey> TSqliteConnection::DoForeignKeys(const std::string& table) {
    std::vector<TForeignKey> keys;
    TSqliteStatement list(
        db_,
        "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id, seq");
    list.Bind({{TFieldType::ftMemo, table}});
    int id = -1;
    bool toPrimaryKey = false;
    const auto finish = [&] {
        // A key that names no parent fields refers to the parent's primary key.
        if (toPrimaryKey && !keys.empty())
            keys.back().parentFields = DoTableKey(keys.back().parent).fields;
    };
    while (list.Step()) {
        const auto text = [&](int column) {
            const auto* value = sqlite3_column_text(list.Get(), column);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                    : std::string();
        };
        if (sqlite3_column_int(list.Get(), 0) != id) {
            finish();
            id = sqlite3_column_int(list.Get(), 0);
            keys.push_back({std::string(), {}, text(1), {}});
            toPrimaryKey = sqlite3_column_type(list.Get(), 3) == SQLITE_NULL;
        }
        keys.back().fields.push_back(text(2));
        if (!toPrimaryKey) keys.back().parentFields.push_back(text(3));
    }
    finish();
    return keys;
}

std::vector<std::string> TSqliteConnection::ColumnNames(const std::string& table,
                                                        const char* where) {
    std::vector<std::string> names;
    TSqliteStatement info(db_, std::string("SELECT name FROM pragma_table_info(?) WHERE ") + where);
    info.Bind({{TFieldType::ftMemo, table}});
    while (info.Step()) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info.Get(), 0)));
    }
    return names;
}

std::vector<std::string> TSqliteConnection::DoDefaultedFields(const std::string& table) {
    return ColumnNames(table, "dflt_value IS NOT NULL");
}

std::vector<std::string> TSqliteConnection::DoRequiredFields(const std::string& table) {
    return ColumnNames(table, "\"notnull\" = 1");
}

void TSqliteConnection::DoStartTransaction(TTransIsolation) {
    DoExecute("BEGIN", {});
}
void TSqliteConnection::DoCommit() {
    DoExecute("COMMIT", {});
}
void TSqliteConnection::DoRollback() {
    DoExecute("ROLLBACK", {});
}

std::unique_ptr<TConnection> TSqliteDriver::Connect(const TAlias& alias, const TLogin&) {
    return std::make_unique<TSqliteConnection>(alias.Param("PATH"));
}

}  // namespace kestrow
