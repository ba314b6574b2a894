/*
 * Streams MariaDB results one row at a time and lets a cursor give up the connection part way
 * through. Each cursor registers itself with the connection while it holds an unbuffered result,
 * and the connection calls its Interrupt before running any other command. Interrupt keeps the
 * current row readable, then reads and drops the rest. A later Next reruns a read-only statement
 * and skips the rows already returned. The prepared-statement cursor binds one buffer per column
 * by type and grows byte buffers for long values. The text cursor holds views into the client
 * library's row and copies them before the result is freed.
 */
#include "sources/engine/mariadb/mariadb_cursor.h"

#include <algorithm>
#include <cstring>

#include "generate/errors.h"
#include "sources/engine/mariadb/mariadb_error.h"
#include "sources/engine/mariadb/mariadb_types.h"

namespace kestrow {

namespace {

// A variable-length value starts with a buffer of this many bytes at most, and grows to the
// longest value read.
constexpr unsigned long kFirstBuffer = 256;

// A result let go of is read on for this many rows; if it goes on beyond them, the statement is
// stopped on the server and only what is already under way is read.
constexpr int kRowsReadBeforeStopping = 1000;

// Reads the rest of a result through `fetch` (false at its end or at an error), stopping the
// statement on the server when the result goes on for long.
template <typename TFetch>
void DropRest(TMariaDbConnection& connection, TFetch fetch) {
    // The row count reaches kRowsReadBeforeStopping only once, so the server is asked to stop at
    // most once. If StopStatement succeeds, this loop keeps fetching until `fetch` reports the
    // end. If it fails (no way to reconnect, or the KILL was refused), the inner loop reads every
    // remaining row before returning.
    for (int rows = 0; fetch(); ++rows) {
        if (rows == kRowsReadBeforeStopping && !connection.StopStatement()) {
            while (fetch()) {
            }
            return;
        }
    }
}

// These types are fetched into a MYSQL_TIME. Bind and Read both test with this function, so each
// column is read back from the same member it was bound to.
bool IsTimeType(enum_field_types type) {
    switch (type) {
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- Streaming

void TMariaDbStreamingCursor::SetColumns(const MYSQL_FIELD* fields, unsigned count) {
    // Called once per cursor. The scratch_ strings, one per column, are the working space passed
    // to the ReadMariaDb* helpers.
    fields_.assign(fields, fields + count);
    columns_.clear();
    for (unsigned i = 0; i < count; ++i) columns_.push_back(MariaDbColumnType(fields[i]));
    scratch_.resize(count);
}

// Another cursor on the same connection may still hold an unbuffered result, and the connection
// takes no command until that result is drained. So it is interrupted before DoStart reruns the
// statement.
void TMariaDbStreamingCursor::Start() {
    connection_.StopStreaming();
    DoStart();
    Started();
}

// From here on, StopStreaming on the connection reaches this cursor's Interrupt.
void TMariaDbStreamingCursor::Started() {
    streaming_ = true;
    connection_.SetStreaming(this);
}

// The registration is cleared before DoStop, so a nested StopStreaming cannot reach this cursor
// again. DoKeepRow must come before DoStop, because DoStop frees the result that a text cursor's
// row views point into.
void TMariaDbStreamingCursor::Interrupt() {
    if (!streaming_) return;
    streaming_ = false;
    connection_.SetStreaming(nullptr);
    DoKeepRow();
    DoStop();
}

// Rows are skipped by count, not by key. For example, after 5 rows and an interrupt, the rerun
// fetches and drops 5 rows, then returns the 6th. If the statement now yields different rows, the
// ones returned after the skip differ too.
bool TMariaDbStreamingCursor::Next() {
    if (finished_) return false;
    if (!streaming_) {
        // Let go of earlier: run again and pass over the rows already read.
        if (!connection_.IsReadOnly(sql_)) {
            throw EDatabaseError(
                "The statement changes data, so it is not run again to read on after another "
                "command");
        }
        Start();
        for (std::int64_t skipped = 0; skipped < rowsRead_; ++skipped) {
            if (!DoFetch()) break;
        }
    }
    if (DoFetch()) {
        ++rowsRead_;
        return true;
    }
    // finished_ makes every later Next return false without touching the server. DoStop frees the
    // result so the connection can take the next command.
    finished_ = true;
    streaming_ = false;
    connection_.SetStreaming(nullptr);
    DoStop();
    return false;
}

// ---- Binary protocol

TMariaDbStmtCursor::TMariaDbStmtCursor(TMariaDbConnection& connection, MYSQL_STMT* stmt,
                                       std::string sql, std::unique_ptr<TMariaDbParams> params)
    : TMariaDbStreamingCursor(connection, std::move(sql)), stmt_(stmt), params_(std::move(params)) {
    // The statement has already run. If any step here throws, this constructor releases the
    // metadata and the statement handle itself, because the destructor will not run.
    try {
        metadata_ = mysql_stmt_result_metadata(stmt_);
        if (metadata_ == nullptr) throw MariaDbError(stmt_);
        SetColumns(mysql_fetch_fields(metadata_), mysql_num_fields(metadata_));
        values_.resize(columns_.size());
        binds_.resize(columns_.size());
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const MYSQL_FIELD& field = fields_[i];
            if (!MariaDbIntegerColumn(field) && field.type != MYSQL_TYPE_FLOAT &&
                field.type != MYSQL_TYPE_DOUBLE && !IsTimeType(field.type)) {
                // Variable-length columns start with a buffer of their declared length, clamped to
                // 16 to 256 bytes. A declared length of 5 gets 16, 40 gets 40, and a TEXT column's
                // large length gets 256. DoFetch grows the buffer when a longer value comes.
                values_[i].bytes.resize(std::clamp<unsigned long>(field.length, 16, kFirstBuffer));
            }
        }
        Bind();
        // Started without DoStart, since the statement was executed before the cursor was built.
        Started();
    } catch (...) {
        if (metadata_ != nullptr) mysql_free_result(metadata_);
        mysql_stmt_close(stmt_);
        throw;
    }
}

// Closing a statement while the connection is still streaming another result would fail, so the
// stream is interrupted first.
TMariaDbStmtCursor::~TMariaDbStmtCursor() {
    // Closing the statement is a command too: whatever streams lets go first.
    connection_.StopStreaming();
    mysql_free_result(metadata_);
    mysql_stmt_close(stmt_);
}

// Each MYSQL_BIND points into its column's TColumn, so Bind must run again whenever a bytes buffer
// is resized. All integer columns are fetched as LONGLONG, signed or unsigned according to the
// field's flag. Time types keep their own type. Everything else comes as raw bytes.
void TMariaDbStmtCursor::Bind() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const MYSQL_FIELD& field = fields_[i];
        TColumn& value = values_[i];
        MYSQL_BIND& bind = binds_[i];
        std::memset(&bind, 0, sizeof bind);
        bind.is_null = &value.isNull;
        bind.error = &value.error;
        bind.length = &value.length;
        if (MariaDbIntegerColumn(field)) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &value.integer;
            bind.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
        } else if (field.type == MYSQL_TYPE_FLOAT) {
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            bind.buffer = &value.real32;
        } else if (field.type == MYSQL_TYPE_DOUBLE) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &value.real;
        } else if (IsTimeType(field.type)) {
            bind.buffer_type = field.type;
            bind.buffer = &value.time;
        } else {
            bind.buffer_type = MYSQL_TYPE_BLOB;
            bind.buffer = value.bytes.data();
            bind.buffer_length = static_cast<unsigned long>(value.bytes.size());
        }
    }
    if (mysql_stmt_bind_result(stmt_, binds_.data()) != 0) throw MariaDbError(stmt_);
}

// Rebinding after execute is needed because DoStop leaves dummy NULL binds in place, and a
// restarted stream would otherwise fetch into nothing.
void TMariaDbStmtCursor::DoStart() {
    if (mysql_stmt_execute(stmt_) != 0) throw MariaDbError(stmt_);
    Bind();
}

// A truncated fetch is not an error; the loop finds the cut columns by comparing the reported
// length with the buffer length. For example, a 1000-byte value in a 256-byte buffer resizes the
// buffer to 1000 and refetches the column from offset 0. The binds are then renewed so later rows
// use the new buffers. Buffers never shrink.
bool TMariaDbStmtCursor::DoFetch() {
    const int result = mysql_stmt_fetch(stmt_);
    if (result == MYSQL_NO_DATA) return false;
    if (result == 1) throw MariaDbError(stmt_);
    // A value longer than its buffer: the buffer grows and the value is fetched again whole.
    bool grown = false;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        TColumn& value = values_[i];
        MYSQL_BIND& bind = binds_[i];
        if (bind.buffer_type != MYSQL_TYPE_BLOB || value.isNull || value.length <= bind.buffer_length)
            continue;
        value.bytes.resize(value.length);
        bind.buffer = value.bytes.data();
        bind.buffer_length = value.length;
        if (mysql_stmt_fetch_column(stmt_, &bind, static_cast<unsigned>(i), 0) != 0)
            throw MariaDbError(stmt_);
        grown = true;
    }
    if (grown && mysql_stmt_bind_result(stmt_, binds_.data()) != 0) throw MariaDbError(stmt_);
    return true;
}

// Binding every column as MYSQL_TYPE_NULL stops the dropped rows from overwriting the value
// buffers. This is why DoKeepRow needs to do nothing for this cursor.
void TMariaDbStmtCursor::DoStop() {
    // The rest of the rows are read and dropped, so that the connection can take a command;
    // the current row stays in the buffers.
    std::vector<MYSQL_BIND> ignored(binds_.size());
    for (MYSQL_BIND& bind : ignored) {
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_NULL;
    }
    if (!ignored.empty()) mysql_stmt_bind_result(stmt_, ignored.data());
    DropRest(connection_, [this] {
        const int result = mysql_stmt_fetch(stmt_);
        return result == 0 || result == MYSQL_DATA_TRUNCATED;
    });
    mysql_stmt_free_result(stmt_);
    while (mysql_stmt_more_results(stmt_) && mysql_stmt_next_result(stmt_) == 0) {
        mysql_stmt_free_result(stmt_);
    }
}

// A NULL value returns false and leaves `data` as it was. The branches mirror Bind. Time values
// are first turned into text with their fractional digits and then read as exact text. BCD columns
// are also read as exact text; all others go through the plain-text reader.
bool TMariaDbStmtCursor::Read(int column, TFieldData& data) {
    const auto index = static_cast<std::size_t>(column);
    TColumn& value = values_[index];
    if (value.isNull) return false;
    const MYSQL_FIELD& field = fields_[index];
    const TColumnInfo& info = columns_[index];
    if (MariaDbIntegerColumn(field)) {
        ReadMariaDbInteger(value.integer, (field.flags & UNSIGNED_FLAG) != 0, info.type, info.name,
                           scratch_[index], data);
    } else if (field.type == MYSQL_TYPE_FLOAT) {
        data.real = value.real32;
    } else if (field.type == MYSQL_TYPE_DOUBLE) {
        data.real = value.real;
    } else if (IsTimeType(field.type)) {
        value.text = MariaDbTimeText(value.time, field.type, field.decimals);
        ReadMariaDbExactText(value.text, info.type, info.name, scratch_[index], data);
    } else {
        const std::string_view bytes(value.bytes.data(), value.length);
        if (info.type == TFieldType::ftBCD) {
            ReadMariaDbExactText(bytes, info.type, info.name, scratch_[index], data);
        } else {
            ReadMariaDbPlainText(bytes, field, info.type, info.name, scratch_[index], data);
        }
    }
    return true;
}

// ---- Text protocol

TMariaDbTextCursor::TMariaDbTextCursor(TMariaDbConnection& connection, std::string sql,
                                       MYSQL_RES* result)
    : TMariaDbStreamingCursor(connection, std::move(sql)), result_(result) {
    // The result comes from mysql_use_result, so rows arrive from the server as they are fetched.
    // The statement already ran, so no DoStart is needed here.
    SetColumns(mysql_fetch_fields(result_), mysql_num_fields(result_));
    row_.resize(columns_.size());
    null_.resize(columns_.size());
    kept_.resize(columns_.size());
    // The statement already runs.
    Started();
}

// If the cursor is still streaming, StopStreaming already runs DoStop through Interrupt. The
// second DoStop then returns at once, because result_ is null.
TMariaDbTextCursor::~TMariaDbTextCursor() {
    connection_.StopStreaming();
    DoStop();
}

void TMariaDbTextCursor::DoStart() {
    if (mysql_real_query(connection_.Handle(), sql_.data(), sql_.size()) != 0) connection_.Fail();
    MYSQL_RES* result = mysql_use_result(connection_.Handle());
    if (result == nullptr) connection_.Fail();
    result_ = result;
}

// A null row means either the end or an error; mysql_errno tells them apart. The views in row_
// point into the library's row buffer, which the next fetch or freeing the result replaces.
bool TMariaDbTextCursor::DoFetch() {
    MYSQL_ROW row = mysql_fetch_row(result_);
    if (row == nullptr) {
        if (mysql_errno(connection_.Handle()) != 0) connection_.Fail();
        return false;
    }
    const unsigned long* lengths = mysql_fetch_lengths(result_);
    for (std::size_t i = 0; i < row_.size(); ++i) {
        null_[i] = row[i] == nullptr;
        row_[i] = row[i] != nullptr ? std::string_view(row[i], lengths[i]) : std::string_view();
    }
    return true;
}

// NULL columns become empty strings here, but null_ still marks them, so Read keeps returning
// false for them.
void TMariaDbTextCursor::DoKeepRow() {
    for (std::size_t i = 0; i < row_.size(); ++i) {
        kept_[i].assign(row_[i]);
        row_[i] = kept_[i];
    }
}

void TMariaDbTextCursor::DoStop() {
    if (result_ == nullptr) return;
    DropRest(connection_, [this] { return mysql_fetch_row(result_) != nullptr; });
    mysql_free_result(result_);
    result_ = nullptr;
    // The statement may have left further results (a procedure's status): they are dropped.
    MYSQL* conn = connection_.Handle();
    while (mysql_more_results(conn) && mysql_next_result(conn) == 0) {
        if (MYSQL_RES* more = mysql_use_result(conn)) mysql_free_result(more);
    }
}

// A NULL value returns false without touching `data`; every other value is read from its text
// form.
bool TMariaDbTextCursor::Read(int column, TFieldData& data) {
    const auto index = static_cast<std::size_t>(column);
    if (null_[index]) return false;
    const TColumnInfo& info = columns_[index];
    ReadMariaDbPlainText(row_[index], fields_[index], info.type, info.name, scratch_[index], data);
    return true;
}

}  // namespace kestrow
