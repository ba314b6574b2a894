/*
 * Runs a script's statements through libpq's pipeline mode on a non-blocking connection. Each
 * statement is sent with PQsendQueryParams and its tag queued in pending_. Answers are taken in
 * order, with one tag popped at the end of each statement's answer, and only the first fatal error
 * is kept, together with its tag. OneByOne awaits a sync after every statement, while Pipelined
 * asks for answers every 64 statements and leaves the final sync to DoFinish. The pipeline is left
 * before any failure is thrown.
 */
#include "pg_batch.h"

#include <poll.h>

#include <cerrno>

#include "sources/engine/pg_error.h"

namespace kestrow {

namespace {

// Every so many statements the server is asked to send what it has, and answers are read, so
// that a failure is seen soon rather than after the whole script has been sent.
constexpr std::size_t kCheckEvery = 64;

}  // namespace

TPgBatch::TPgBatch(TPgConnection& connection, TMode mode)
    : connection_(connection), conn_(connection.Handle()), mode_(mode) {
    connection_.StopStreaming();
    // Throwing here leaves inPipeline_ false, so the destructor does nothing.
    if (PQenterPipelineMode(conn_) == 0) throw PgError(conn_, nullptr);
    inPipeline_ = true;
    // Non-blocking, PQflush returns instead of waiting, so Flush can read answers while output is
    // still pending.
    PQsetnonblocking(conn_, 1);
}

// A batch that was never finished still syncs and leaves the pipeline; any error here is
// swallowed.
TPgBatch::~TPgBatch() {
    if (!inPipeline_) return;
    try {
        if (PQpipelineSync(conn_) != 0) {
            ++syncs_;
            AwaitSync();
        }
        Leave();
    } catch (...) {
    }
}

void TPgBatch::DoAdd(const std::string& sql, std::int64_t tag) {
    if (PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0) {
        FailConnection(tag);
    }
    pending_.push_back(tag);
    if (mode_ == TMode::OneByOne) {
        if (PQpipelineSync(conn_) == 0) FailConnection(tag);
        ++syncs_;
        AwaitSync();
        // After a failure no further statement is sent; the error is raised with the failed
        // statement's tag.
        if (failure_) {
            Leave();
            RaiseFailure();
        }
        return;
    }
    if (pending_.size() % kCheckEvery == 0) {
        if (PQsendFlushRequest(conn_) == 0) FailConnection(tag);
        Flush();
        Consume();
    } else if (PQflush(conn_) != 0) {
        Flush();
    }
    // In Pipelined mode the first failure seen ends the batch at once, because DoFinish throws it.
    if (failure_) DoFinish();
}

void TPgBatch::DoFinish() {
    if (!inPipeline_) return;
    if (PQpipelineSync(conn_) == 0) FailConnection(-1);
    ++syncs_;
    AwaitSync();
    Leave();
    RaiseFailure();
}

void TPgBatch::Flush() {
    for (;;) {
        const int result = PQflush(conn_);
        if (result == 0) return;
        if (result < 0) FailConnection(pending_.empty() ? -1 : pending_.back());
        // Waiting also for input lets answers be read while sending stalls.
        Wait(true);
        Consume();
    }
}

void TPgBatch::AwaitSync() {
    Flush();
    Consume();
    // syncs_ falls by one each time TakeAnswers sees a PGRES_PIPELINE_SYNC result.
    while (syncs_ > 0) {
        Wait(false);
        Consume();
    }
}

void TPgBatch::Wait(bool forWriting) {
    pollfd descriptor{PQsocket(conn_), static_cast<short>(POLLIN | (forWriting ? POLLOUT : 0)),
                      0};
    while (poll(&descriptor, 1, -1) < 0) {
        if (errno != EINTR) FailConnection(pending_.empty() ? -1 : pending_.front());
    }
}

void TPgBatch::Consume() {
    if (PQconsumeInput(conn_) == 0) FailConnection(pending_.empty() ? -1 : pending_.front());
    TakeAnswers();
}

void TPgBatch::TakeAnswers() {
    while (PQisBusy(conn_) == 0) {
        PGresult* result = PQgetResult(conn_);
        if (result == nullptr) {
            // The end of one statement's answer; without one there is nothing more to take.
            if (!answered_) return;
            pending_.pop_front();
            answered_ = false;
            continue;
        }
        const TPgResult owned(result);
        switch (PQresultStatus(result)) {
            case PGRES_PIPELINE_SYNC:
                --syncs_;
                break;
            case PGRES_FATAL_ERROR:
                if (!failure_) {
                    // Only the first error is kept; statements after it are still popped through
                    // the default branch.
                    failure_.emplace(PgError(conn_, result));
                    failureTag_ = pending_.empty() ? -1 : pending_.front();
                }
                answered_ = true;
                break;
            default:  // done, rows (ignored), empty text, or skipped after a failure
                answered_ = true;
                break;
        }
    }
}

void TPgBatch::FailConnection(std::int64_t tag) {
    // The error is taken before the pipeline is left, so it carries the connection's message at
    // the moment of failure.
    EDBEngineError error = PgError(conn_, nullptr);
    PQsetnonblocking(conn_, 0);
    PQexitPipelineMode(conn_);
    inPipeline_ = false;
    SetFailedTag(tag);
    throw error;
}

void TPgBatch::RaiseFailure() {
    if (!failure_) return;
    EDBEngineError error = std::move(*failure_);
    failure_.reset();
    SetFailedTag(failureTag_);
    throw error;
}

void TPgBatch::Leave() {
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    PQsetnonblocking(conn_, 0);
    PQexitPipelineMode(conn_);
    inPipeline_ = false;
}

}  // namespace kestrow
