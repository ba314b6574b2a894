/*
 * Streams a query's rows through COPY (...) TO STDOUT, holding one text row at a time and
 * splitting it into tab-separated fields only when a column is read. Start runs the COPY and
 * registers the cursor as the connection's streaming owner; before another command the connection
 * calls Interrupt, which drains the stream and unregisters it. The next move then runs the COPY
 * again and skips the rows already read, but only for a statement the connection judges read-only.
 * Read undoes COPY escapes and converts each field's text by its column's type.
 */
#include "pg_cursor.h"

#include <cstring>

#include "generate/errors.h"
#include "sources/engine/postgres/pg_types.h"

namespace kestrow {

TPgCopyCursor::TPgCopyCursor(TPgConnection& connection, std::string select,
                             std::vector<TColumnInfo> columns)
    : connection_(connection),
      select_(std::move(select)),
      copySql_("COPY (" + select_ + ") TO STDOUT"),
      columns_(std::move(columns)),
      decoded_(columns_.size()),
      scratch_(columns_.size()) {
    fields_.reserve(columns_.size());
    Start();
}

TPgCopyCursor::~TPgCopyCursor() {
    Interrupt();
}

void TPgCopyCursor::Start() {
    connection_.StopStreaming();
    PGconn* conn = connection_.Handle();
    // Recorded at each start, because Interrupt decides from it whether a cancel may be sent.
    inTransaction_ = PQtransactionStatus(conn) == PQTRANS_INTRANS;
    TPgResult result(PQexec(conn, copySql_.c_str()));
    // Fail throws, so on any status other than COPY_OUT the cursor is never marked as streaming.
    if (PQresultStatus(result.Get()) != PGRES_COPY_OUT) connection_.Fail(result.Get());
    streaming_ = true;
    connection_.SetStreaming(this);
}

void TPgCopyCursor::Interrupt() {
    if (!streaming_) return;
    PGconn* conn = connection_.Handle();
    // Outside a transaction of the user's the rest is not wanted: the server is asked to stop.
    // Inside one a cancel would abort the transaction, so the rest is read and dropped.
    if (!inTransaction_) {
        if (PGcancel* cancel = PQgetCancel(conn)) {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }
    }
    // The remaining data and the final results must be read off before the connection takes
    // another command.
    char* buffer = nullptr;
    while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
    while (PGresult* result = PQgetResult(conn)) PQclear(result);
    streaming_ = false;
    connection_.SetStreaming(nullptr);
}

bool TPgCopyCursor::Next() {
    if (finished_) return false;
    PGconn* conn = connection_.Handle();
    char* buffer = nullptr;
    if (!streaming_) {
        // Let go of earlier: start again and pass over the rows already read.
        if (!connection_.IsReadOnly(select_)) {
            throw EDatabaseError(
                "The statement changes data, so it is not run again to read on after another "
                "command");
        }
        Start();
        // The restarted result is read from its first row, so rowsRead_ rows are dropped; if it is
        // now shorter, the loop stops early and the read below meets the end.
        for (std::int64_t skipped = 0; skipped < rowsRead_; ++skipped) {
            const int length = PQgetCopyData(conn, &buffer, 0);
            if (length <= 0) break;
            PQfreemem(buffer);
        }
    }
    const int length = PQgetCopyData(conn, &buffer, 0);
    if (length > 0) {
        const std::size_t size =
            static_cast<std::size_t>(length) - (buffer[length - 1] == '\n' ? 1 : 0);
        row_.assign(buffer, size);
        PQfreemem(buffer);
        split_ = false;
        ++rowsRead_;
        return true;
    }
    streaming_ = false;
    connection_.SetStreaming(nullptr);
    // -1 means the COPY ended, and its final result tells whether the statement succeeded; any
    // other value is a failure that Fail raises with the connection's error.
    if (length == -1) {
        TPgResult result(PQgetResult(conn));
        const bool ok = PQresultStatus(result.Get()) == PGRES_COMMAND_OK;
        while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
        if (!ok) connection_.Fail(result.Get());
        finished_ = true;
        return false;
    }
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
    connection_.Fail(nullptr);
}

// N tabs yield N + 1 fields, so an empty row still yields one empty field; the fields are views
// into row_ and last until the next row.
void TPgCopyCursor::SplitRow() {
    fields_.clear();
    const char* at = row_.data();
    const char* const end = at + row_.size();
    while (true) {
        const auto* tab =
            static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)));
        if (tab == nullptr) {
            fields_.emplace_back(at, static_cast<std::size_t>(end - at));
            break;
        }
        fields_.emplace_back(at, static_cast<std::size_t>(tab - at));
        at = tab + 1;
    }
    split_ = true;
}

bool TPgCopyCursor::Read(int column, TFieldData& data) {
    if (!split_) SplitRow();
    const auto index = static_cast<std::size_t>(column);
    if (index >= fields_.size()) return false;
    std::string_view text = fields_[index];
    // Only a field holding a backslash needs its escapes undone; any other field is read in place.
    if (text.find('\\') != std::string_view::npos) {
        if (!DecodeCopyField(text, decoded_[index])) return false;
        text = decoded_[index];
    }
    const TColumnInfo& info = columns_[index];
    using enum TFieldType;
    // Other types are converted directly, and a conversion error propagates to the caller.
    if (info.type != ftBCD && info.type != ftDate && info.type != ftTime &&
        info.type != ftDateTime) {
        ReadPgText(text, info.type, info.name, scratch_[index], data);
        return true;
    }
    // The server's text keeps what the field may not: every decimal, microseconds, the offset,
    // and values the field cannot hold at all.
    try {
        ReadPgText(text, info.type, info.name, scratch_[index], data);
    } catch (const EDatabaseError& error) {
        scratch_[index] = error.Message();
        data = TFieldData{};
        data.unheld = scratch_[index];
    }
    // The server's text is kept for these types whether or not the conversion succeeded.
    data.exact = text;
    return true;
}

}  // namespace kestrow
