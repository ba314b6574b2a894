#include "sources/engine/mariadb/mariadb_batch.h"

#include "sources/engine/mariadb/mariadb_error.h"
#include "sources/engine/mariadb/mariadb_sql_text.h"

namespace kestrow {

namespace {

// A text holds at most so many statements or bytes.
constexpr std::size_t kTextStatements = 256;
constexpr std::size_t kTextBytes = 1 << 20;

// Statements in a text are set apart on lines of their own, so that a line comment at the end
// of one cannot swallow the separator.
constexpr std::string_view kSeparator = "\n;\n";

// Reads and drops the result of the statement just answered.
void DropResult(MYSQL* conn) {
    if (MYSQL_RES* result = mysql_use_result(conn)) mysql_free_result(result);
}

}  // namespace

TMariaDbBatch::TMariaDbBatch(TMariaDbConnection& connection)
    : connection_(connection), conn_(connection.Handle()), guarded_(connection.InTransaction()) {
    connection_.StopStreaming();
}

TMariaDbBatch::~TMariaDbBatch() {
    // A text still in flight is answered before the connection is used again.
    if (flying_) {
        if (mysql_read_query_result(conn_) == 0) {
            do {
                DropResult(conn_);
            } while (mysql_more_results(conn_) && mysql_next_result(conn_) == 0);
        }
    }
    if (multi_) mysql_set_server_option(conn_, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
}

void TMariaDbBatch::FailAt(std::int64_t tag) {
    EDBEngineError error = MariaDbError(conn_);
    SetFailedTag(tag);
    throw error;
}

void TMariaDbBatch::SetMultiStatements(bool on) {
    if (multi_ == on) return;
    if (mysql_set_server_option(conn_, on ? MYSQL_OPTION_MULTI_STATEMENTS_ON
                                          : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
        throw MariaDbError(conn_);
    }
    multi_ = on;
}

void TMariaDbBatch::DoAdd(const std::string& sql, std::int64_t tag) {
    if (guarded_ && MariaDbCommitsImplicitly(sql)) {
        Send();
        Await();
        const std::string message =
            "MariaDB commits the open transaction before " + MariaDbFirstWord(sql) +
            ", which would end the script's transaction: the statement is refused";
        SetFailedTag(tag);
        throw EDBEngineError(message, {{0, 0, message, {}}});
    }
    if (connection_.InTransaction() && MariaDbJoinable(sql)) {
        building_.tags.push_back(tag);
        building_.text.append(sql).append(kSeparator);
        if (building_.tags.size() >= kTextStatements || building_.text.size() >= kTextBytes) Send();
        return;
    }
    Send();
    Await();
    RunAlone(sql, tag);
}

void TMariaDbBatch::DoFinish() {
    Send();
    Await();
}

void TMariaDbBatch::RunAlone(const std::string& sql, std::int64_t tag) {
    // One statement: a text holding more is refused by the server rather than run in part.
    SetMultiStatements(false);
    if (mysql_real_query(conn_, sql.data(), sql.size()) != 0) FailAt(tag);
    do {
        DropResult(conn_);
        if (mysql_errno(conn_) != 0) FailAt(tag);
    } while (mysql_more_results(conn_) && mysql_next_result(conn_) == 0);
    if (mysql_errno(conn_) != 0) FailAt(tag);
}

void TMariaDbBatch::Send() {
    if (building_.tags.empty()) return;
    Await();
    SetMultiStatements(true);
    if (mysql_send_query(conn_, building_.text.data(), building_.text.size()) != 0)
        FailAt(building_.tags.front());
    std::swap(inFlight_, building_);
    building_.text.clear();
    building_.tags.clear();
    flying_ = true;
}

void TMariaDbBatch::Await() {
    if (!flying_) return;
    flying_ = false;
    // One answer a statement, in order; the first failure ends the text.
    std::size_t answered = 0;
    const std::vector<std::int64_t>& tags = inFlight_.tags;
    if (mysql_read_query_result(conn_) != 0) FailAt(tags.front());
    while (true) {
        DropResult(conn_);
        if (mysql_errno(conn_) != 0) FailAt(tags[std::min(answered, tags.size() - 1)]);
        ++answered;
        if (!mysql_more_results(conn_)) break;
        const int next = mysql_next_result(conn_);
        if (next > 0) FailAt(tags[std::min(answered, tags.size() - 1)]);
        if (next < 0) break;
    }
}

}  // namespace kestrow
