#include "pg_batch.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "sources/engine/postgres/pg_error.h"
#include "sources/engine/postgres/pg_joinable.h"

namespace kestrow {

namespace {

// A message holds at most so many statements or bytes.
constexpr std::size_t kMessageStatements = 256;
constexpr std::size_t kMessageBytes = 1 << 20;

// Statements in a message are set apart on lines of their own, so that a line comment at the
// end of one cannot swallow the separator.
constexpr std::string_view kSeparator = "\n;\n";

// The byte offset of the character at `position` (counted from 1) of a UTF-8 text.
std::size_t ByteOffset(const std::string& text, long position) {
    long characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80 && ++characters == position) return i;
    }
    return text.size();
}

}  // namespace

TPgBatch::TPgBatch(TPgConnection& connection, TMode mode)
    : connection_(connection), conn_(connection.Handle()), mode_(mode) {
    connection_.StopStreaming();
}

TPgBatch::~TPgBatch() {
    // A message still in flight is answered before the connection is used again.
    if (flying_) {
        while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    }
}

void TPgBatch::DoAdd(const std::string& sql, std::int64_t tag) {
    if (mode_ == TMode::Joined && PgJoinable(sql)) {
        building_.parts.push_back({building_.text.size(), tag});
        building_.text.append(sql).append(kSeparator);
        if (building_.parts.size() >= kMessageStatements ||
            building_.text.size() >= kMessageBytes) {
            Send();
        }
        return;
    }
    Send();
    Await();
    RunAlone(sql, tag);
    // The script may have begun or ended a transaction itself: inside one, statements travel
    // joined from then on; outside, each commits alone.
    mode_ = connection_.InTransaction() ? TMode::Joined : TMode::OneByOne;
}

void TPgBatch::DoFinish() {
    Send();
    Await();
}

void TPgBatch::RunAlone(const std::string& sql, std::int64_t tag) {
    // The extended protocol refuses a text of more than one statement: it never runs in part.
    TPgResult result(PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    switch (PQresultStatus(result.Get())) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_EMPTY_QUERY:
            return;
        case PGRES_COPY_IN:
            PQputCopyEnd(conn_, "COPY FROM STDIN cannot read data in a script");
            break;
        case PGRES_COPY_OUT: {
            char* row = nullptr;
            while (PQgetCopyData(conn_, &row, 0) > 0) PQfreemem(row);
            break;
        }
        default: {
            EDBEngineError error = PgError(conn_, result.Get());
            while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
            SetFailedTag(tag);
            throw error;
        }
    }
    // What follows the copy decides.
    std::optional<EDBEngineError> failure;
    while (PGresult* rest = PQgetResult(conn_)) {
        const TPgResult owned(rest);
        if (!failure && PQresultStatus(rest) == PGRES_FATAL_ERROR) failure.emplace(PgError(conn_, rest));
    }
    if (failure) {
        SetFailedTag(tag);
        throw *failure;
    }
}

void TPgBatch::Send() {
    if (building_.parts.empty()) return;
    Await();
    if (PQsendQuery(conn_, building_.text.c_str()) == 0) {
        SetFailedTag(building_.parts.front().tag);
        throw PgError(conn_, nullptr);
    }
    std::swap(inFlight_, building_);
    building_.text.clear();
    building_.parts.clear();
    flying_ = true;
}

void TPgBatch::Await() {
    if (!flying_) return;
    flying_ = false;
    std::size_t answered = 0;
    std::optional<EDBEngineError> failure;
    std::int64_t failedTag = -1;
    while (PGresult* result = PQgetResult(conn_)) {
        const TPgResult owned(result);
        if (PQresultStatus(result) != PGRES_FATAL_ERROR) {
            ++answered;
        } else if (!failure) {
            failure.emplace(PgError(conn_, result));
            failedTag = FailedPart(result, answered);
        }
    }
    if (failure) {
        SetFailedTag(failedTag);
        throw *failure;
    }
}

std::int64_t TPgBatch::FailedPart(const PGresult* failure, std::size_t answered) const {
    const std::vector<TPart>& parts = inFlight_.parts;
    // A failure the server places in the text (a syntax error, an unknown column) may come
    // before any statement ran, since the server reads the whole message first.
    if (const char* position = PQresultErrorField(failure, PG_DIAG_STATEMENT_POSITION)) {
        const std::size_t offset = ByteOffset(inFlight_.text, std::atol(position));
        const auto after = std::upper_bound(
            parts.begin(), parts.end(), offset,
            [](std::size_t value, const TPart& part) { return value < part.offset; });
        if (after != parts.begin()) return std::prev(after)->tag;
    }
    // Otherwise the statements answered before it ran, and it is the next one.
    return parts[std::min(answered, parts.size() - 1)].tag;
}

}  // namespace kestrow
