#include "pg_driver.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "sources/engine/postgres/pg_batch.h"
#include "sources/engine/postgres/pg_change_writer.h"
#include "sources/engine/postgres/pg_cursor.h"
#include "sources/engine/postgres/pg_error.h"
#include "sources/engine/postgres/pg_joinable.h"
#include "sources/engine/postgres/pg_params.h"
#include "sources/engine/postgres/pg_types.h"
#include "sources/engine/value_order.h"

namespace kestrow {

namespace {

// Whether the statement reads rows in a form COPY can stream: SELECT, WITH, VALUES, TABLE.
bool StreamableStatement(const std::string& sql) {
    const std::string word = PgFirstWord(sql);
    return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "TABLE";
}

// The statement without the blanks and semicolons that may end it.
std::string WithoutEnd(const std::string& sql) {
    std::size_t end = sql.size();
    while (end > 0 &&
           (std::isspace(static_cast<unsigned char>(sql[end - 1])) || sql[end - 1] == ';')) {
        --end;
    }
    return sql.substr(0, end);
}

// A fully read result, for statements COPY cannot stream (SHOW, EXPLAIN, ... RETURNING).
class TPgResultCursor : public TResultCursor {
  public:
    TPgResultCursor(TPgResult result, std::vector<TColumnInfo> columns)
        : result_(std::move(result)), columns_(std::move(columns)), scratch_(columns_.size()) {}
    const std::vector<TColumnInfo>& Columns() const override { return columns_; }
    bool Next() override { return ++row_ < PQntuples(result_.Get()); }
    bool Read(int column, TFieldData& data) override {
        if (PQgetisnull(result_.Get(), row_, column)) return false;
        const std::string_view text(
            PQgetvalue(result_.Get(), row_, column),
            static_cast<std::size_t>(PQgetlength(result_.Get(), row_, column)));
        const TColumnInfo& info = columns_[static_cast<std::size_t>(column)];
        ReadPgText(text, info.type, info.name, scratch_[static_cast<std::size_t>(column)], data);
        return true;
    }

  private:
    TPgResult result_;
    std::vector<TColumnInfo> columns_;
    std::vector<std::string> scratch_;
    int row_ = -1;
};

}  // namespace

TPgConnection::TPgConnection(const std::vector<std::string>& keywords,
                             const std::vector<std::string>& values) {
    std::vector<const char*> k, v;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        k.push_back(keywords[i].c_str());
        v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), 0);
    if (conn_ == nullptr) throw EDatabaseError("Out of memory connecting to the server");
    if (PQstatus(conn_) != CONNECTION_OK) {
        EDBEngineError error = PgError(conn_, nullptr);
        PQfinish(conn_);
        conn_ = nullptr;
        throw error;
    }
    // The text forms the value readers expect.
    Run("SET DateStyle = 'ISO, MDY'");
    Run("SET lc_monetary = 'C'");
    Run("SET bytea_output = 'hex'");
    Run("SET extra_float_digits = 1");
}

TPgConnection::~TPgConnection() {
    if (streaming_ != nullptr) streaming_->Interrupt();
    PQfinish(conn_);
}

void TPgConnection::StopStreaming() {
    if (streaming_ != nullptr) streaming_->Interrupt();
}

std::string TPgConnection::ValueOrderItem(const std::string& column, TFieldType type) const {
    switch (ValueOrderOf(type)) {
        case TValueOrder::Whole:
        case TValueOrder::Boolean:
        case TValueOrder::Real:
        case TValueOrder::Binary:  // bytea compares its bytes
            return column + " NULLS FIRST";
        case TValueOrder::Text:
            return "CAST(" + column + " AS text) COLLATE \"C\" NULLS FIRST";
        case TValueOrder::None:
            break;
    }
    return {};
}

bool TPgConnection::InTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void TPgConnection::Fail(const PGresult* result) const {
    throw PgError(conn_, result);
}

TPgResult TPgConnection::Run(const std::string& sql, const TBoundValues& params) {
    StopStreaming();
    const TPgParams bound(params);
    TPgResult result(PQexecParams(conn_, sql.c_str(), bound.Count(), bound.Types(), bound.Values(),
                                  bound.Lengths(), nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.Get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result.Get());
    return result;
}

std::unique_ptr<TResultCursor> TPgConnection::DoOpenCursor(const std::string& sql,
                                                           const TBoundValues& params) {
    StopStreaming();
    const std::string statement = WithoutEnd(sql);
    TPgResult prepared(PQprepare(conn_, "", statement.c_str(), 0, nullptr));
    if (PQresultStatus(prepared.Get()) != PGRES_COMMAND_OK) Fail(prepared.Get());
    TPgResult described(PQdescribePrepared(conn_, ""));
    if (PQresultStatus(described.Get()) != PGRES_COMMAND_OK) Fail(described.Get());
    const int count = PQnfields(described.Get());
    if (count == 0) {
        Run(statement, params);
        return nullptr;
    }
    std::vector<TColumnInfo> columns;
    for (int i = 0; i < count; ++i) {
        TColumnInfo column = PgColumnType(PQftype(described.Get(), i), PQfmod(described.Get(), i));
        column.name = PQfname(described.Get(), i);
        columns.push_back(std::move(column));
    }
    if (params.empty() && StreamableStatement(statement)) {
        return std::make_unique<TPgCopyCursor>(*this, statement, std::move(columns));
    }
    return std::make_unique<TPgResultCursor>(Run(statement, params), std::move(columns));
}

std::int64_t TPgConnection::DoExecute(const std::string& sql, const TBoundValues& params) {
    const TPgResult result = Run(sql, params);
    return std::atoll(PQcmdTuples(result.Get()));
}

std::vector<std::string> TPgConnection::DoListTables(bool systemTables, TTableKinds kinds) {
    // Tables the search path finds are shown by their name, others qualified by their schema.
    const std::string sql =
        "SELECT CASE WHEN pg_table_is_visible(c.oid) THEN c.relname"
        " ELSE quote_ident(n.nspname) || '.' || quote_ident(c.relname) END"
        " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
        " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f')"
        " AND ($2 OR (c.relkind IN ('r', 'p', 'f') AND NOT c.relispartition))"
        " AND ($1 OR (n.nspname NOT IN ('pg_catalog', 'information_schema')"
        " AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%'))"
        " ORDER BY n.nspname <> 'public', n.nspname, c.relname";
    const TPgResult result =
        Run(sql, {{TFieldType::ftBoolean, systemTables},
                  {TFieldType::ftBoolean, kinds == TTableKinds::TablesAndViews}});
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(result.Get()); ++i)
        names.emplace_back(PQgetvalue(result.Get(), i, 0));
    return names;
}

std::string TPgConnection::DoQuoteTableName(const std::string& name) {
    // A name the search path finds as it stands is quoted whole; otherwise the server reads it
    // as a (possibly qualified) name and gives it back in its quoted form.
    const TPgResult result =
        Run("SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_class c WHERE c.relname = $1"
            " AND pg_table_is_visible(c.oid)) THEN quote_ident($1) ELSE $1::regclass::text END",
            {{TFieldType::ftMemo, name}});
    return PQgetvalue(result.Get(), 0, 0);
}

std::vector<std::string> TPgConnection::NamesOf(const std::string& sql, const std::string& table) {
    const TPgResult result = Run(sql, {{TFieldType::ftMemo, DoQuoteTableName(table)}});
    std::vector<std::string> names;
    for (int i = 0; i < PQntuples(result.Get()); ++i)
        names.emplace_back(PQgetvalue(result.Get(), i, 0));
    return names;
}

TTableKey TPgConnection::DoTableKey(const std::string& table) {
    TTableKey key;
    key.fields = NamesOf(
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
        " AND a.attnum = ANY (i.indkey) WHERE i.indrelid = $1::regclass AND i.indisprimary"
        " ORDER BY array_position(i.indkey::int2[], a.attnum)",
        table);
    return key;
}

std::vector<TForeignKey> TPgConnection::DoForeignKeys(const std::string& table) {
    // The parent is named as DoListTables names it; one row per pair of fields.
    const TPgResult result = Run(
        "SELECT c.conname, CASE WHEN pg_table_is_visible(p.oid) THEN p.relname"
        " ELSE quote_ident(n.nspname) || '.' || quote_ident(p.relname) END, a.attname, pa.attname"
        " FROM pg_constraint c JOIN pg_class p ON p.oid = c.confrelid"
        " JOIN pg_namespace n ON n.oid = p.relnamespace"
        " CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(field, parent, place)"
        " JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.field"
        " JOIN pg_attribute pa ON pa.attrelid = c.confrelid AND pa.attnum = k.parent"
        " WHERE c.conrelid = $1::regclass AND c.contype = 'f' ORDER BY c.conname, k.place",
        {{TFieldType::ftMemo, DoQuoteTableName(table)}});
    std::vector<TForeignKey> keys;
    for (int i = 0; i < PQntuples(result.Get()); ++i) {
        const std::string name = PQgetvalue(result.Get(), i, 0);
        if (keys.empty() || keys.back().name != name) {
            keys.push_back({name, {}, PQgetvalue(result.Get(), i, 1), {}});
        }
        keys.back().fields.emplace_back(PQgetvalue(result.Get(), i, 2));
        keys.back().parentFields.emplace_back(PQgetvalue(result.Get(), i, 3));
    }
    return keys;
}

std::vector<std::string> TPgConnection::DoDefaultedFields(const std::string& table) {
    return NamesOf(
        "SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attnum > 0"
        " AND NOT attisdropped AND (atthasdef OR attidentity <> '' OR attgenerated <> '')",
        table);
}

std::vector<std::string> TPgConnection::DoRequiredFields(const std::string& table) {
    return NamesOf(
        "SELECT attname FROM pg_attribute WHERE attrelid = $1::regclass AND attnum > 0"
        " AND NOT attisdropped AND attnotnull",
        table);
}

std::unique_ptr<TStatementBatch> TPgConnection::DoOpenBatch() {
    // Inside a transaction a failure loses the rest anyway, so statements may travel together.
    return std::make_unique<TPgBatch>(
        *this, InTransaction() ? TPgBatch::TMode::Joined : TPgBatch::TMode::OneByOne);
}

bool TPgConnection::DoIsReadOnly(const std::string& sql) {
    const std::string word = PgFirstWord(sql);
    if (word == "SHOW") return true;
    // Any other kind of statement may write (or is not one that returns rows anyway).
    if (word != "SELECT" && word != "VALUES" && word != "TABLE" && word != "WITH") return false;
    // The plan names every table the statement writes, also from inside WITH. A statement the
    // server cannot plan without parameter values, or a text that may hold more than one
    // statement, counts as writing; one statement it refuses (a syntax error, a missing table)
    // fails here with the server's message, as running it would.
    StopStreaming();
    const bool inTransaction = InTransaction();
    if (inTransaction) Run("SAVEPOINT kestrow_read_only");
    TPgResult plan(PQexecParams(conn_, ("EXPLAIN (FORMAT JSON) " + WithoutEnd(sql)).c_str(), 0,
                                nullptr, nullptr, nullptr, nullptr, 0));
    const bool planned = PQresultStatus(plan.Get()) == PGRES_TUPLES_OK && PQntuples(plan.Get()) == 1;
    if (inTransaction) {
        if (!planned) Run("ROLLBACK TO SAVEPOINT kestrow_read_only");
        Run("RELEASE SAVEPOINT kestrow_read_only");
    }
    if (!planned) {
        const char* state = PQresultErrorField(plan.Get(), PG_DIAG_SQLSTATE);
        const std::string_view code = state != nullptr ? state : "";
        const bool unjudged = code == "42P02" || (code == "42601" && !PgJoinable(sql));
        if (PQresultStatus(plan.Get()) == PGRES_FATAL_ERROR && !unjudged)
            throw PgError(conn_, plan.Get());
        return false;
    }
    const std::string_view text = PQgetvalue(plan.Get(), 0, 0);
    return text.find("\"Node Type\": \"ModifyTable\"") == std::string_view::npos;
}

void TPgConnection::DoRestrictToReads() {
    // Every transaction of the session is read-only; a statement cannot make its own one
    // writable once it has begun to read.
    Run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
}

std::function<void()> TPgConnection::DoCanceller() {
    // The request goes to the server over a connection of its own, so it needs only what
    // PQgetCancel copied.
    std::shared_ptr<PGcancel> request(PQgetCancel(conn_), PQfreeCancel);
    if (!request) return {};
    return [request] {
        char error[256];
        PQcancel(request.get(), error, sizeof error);
    };
}

std::unique_ptr<TChangeWriter> TPgConnection::DoOpenChangeWriter() {
    return std::make_unique<TPgChangeWriter>(*this);
}

void TPgConnection::DoStartTransaction(TTransIsolation isolation) {
    switch (isolation) {
        case TTransIsolation::tiDirtyRead:
            Run("BEGIN ISOLATION LEVEL READ UNCOMMITTED");
            break;
        case TTransIsolation::tiReadCommitted:
            Run("BEGIN ISOLATION LEVEL READ COMMITTED");
            break;
        case TTransIsolation::tiRepeatableRead:
            Run("BEGIN ISOLATION LEVEL REPEATABLE READ");
            break;
    }
}

void TPgConnection::DoCommit() {
    Run("COMMIT");
}
void TPgConnection::DoRollback() {
    Run("ROLLBACK");
}

std::unique_ptr<TConnection> TPgDriver::Connect(const TAlias& alias, const TLogin& login) {
    std::vector<std::string> keywords, values;
    auto add = [&](const std::string& keyword, const std::string& value) {
        if (value.empty()) return;
        // libpq reads each setting up to its first NUL byte: a cut one would connect elsewhere or
        // log in with another password. (The value itself is not shown: it may be a secret.)
        if (value.find('\0') != std::string::npos) {
            throw EDatabaseError("The connection setting '" + keyword + "' holds a NUL byte");
        }
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            if (keywords[i] == keyword) {
                values[i] = value;
                return;
            }
        }
        keywords.push_back(keyword);
        values.push_back(value);
    };
    // Lower-case keys are libpq's own keywords, passed through as they stand.
    for (const auto& [key, value] : alias.params) {
        bool lower = !key.empty();
        for (char c : key) lower = lower && !std::isupper(static_cast<unsigned char>(c));
        if (lower) add(key, value);
    }
    add("host", alias.Param("SERVER NAME"));
    add("port", alias.Param("PORT"));
    add("dbname", alias.Param("DATABASE NAME"));
    add("sslmode", alias.Param("SSLMODE"));
    add("user", login.given ? login.userName : alias.Param("USER NAME"));
    add("password", login.password);
    bool hasTimeout = false;
    for (const std::string& keyword : keywords)
        hasTimeout = hasTimeout || keyword == "connect_timeout";
    if (!hasTimeout) add("connect_timeout", "10");
    add("application_name", "kestrow");
    add("client_encoding", "UTF8");
    auto connection = std::make_unique<TPgConnection>(keywords, values);
    // The password was only for the server.
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (keywords[i] == "password") std::fill(values[i].begin(), values[i].end(), '\0');
    }
    return connection;
}

}  // namespace kestrow
